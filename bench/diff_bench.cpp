// The difference engine beside the library's own check on workload W at 0.1x, 1x and 4x: two
// equal trees, and trees with one changed number per group (1,000 at 1x), with each pairing.
// Every iteration times the library's check and the engine on the same pair, so the ratios
// come from one run on one machine state. Then the engine under rules files of 0, 1 and 16
// rules when every number of W differs.
#include "workload.h"

#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeRules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
// Changes one d item in each group, at a position that moves from group to group.
long ScatterDifferences(KEXStatsTreeDataItem& ioRoot)
{
  KEXRawCollPV& groups = ItemAccess::ChildrenOf(ioRoot);
  long changed = 0;
  for (int group = 1; group <= groups.Size(); ++group)
  {
    KEXRawCollPV& items = ItemAccess::ChildrenOf(*static_cast<KEXStatsTreeDataItem*>(groups[group]));
    const int position = 1 + 3 * ((group * 37) % (items.Size() / 3)); // a d item: positions 1, 4, 7, ...
    NumberAccess::SetValue(*static_cast<KEXStatsTreeDataItem_d*>(items[position]), -1.0 - group);
    ++changed;
  }
  return changed;
}

// Arguments: scale in tenths, whether the baseline has scattered differences, pairing
// (0 aligned, 1 positional).
void BM_DiffVsLibraryCheck(benchmark::State& ioState)
{
  const BenchShape shape = BenchShapeAt(ioState.range(0) / 10.0);
  std::unique_ptr<KEXStatsTreeDataTree> current(BuildKexTree(shape));
  std::unique_ptr<KEXStatsTreeDataTree> baseline(BuildKexTree(shape));
  const long changed = ioState.range(1) ? ScatterDifferences(*baseline) : 0;
  kexstats::DiffOptions options;
  options.pairing = ioState.range(2) ? kexstats::Pairing::Positional : kexstats::Pairing::Aligned;
  double checkSeconds = 0;
  double rootCheckSeconds = 0;
  double engineSeconds = 0;
  for (auto _ : ioState)
  {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(KexTreesEqual(*current, *baseline));
    auto end = std::chrono::steady_clock::now();
    checkSeconds += std::chrono::duration<double>(end - start).count();
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(current->IsSameAs(*baseline));
    end = std::chrono::steady_clock::now();
    rootCheckSeconds += std::chrono::duration<double>(end - start).count();
    start = std::chrono::steady_clock::now();
    const kexstats::DiffResult result = kexstats::DiffTrees(*current, *baseline, options);
    end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    engineSeconds += seconds;
    ioState.SetIterationTime(seconds);
    if (result.found != changed) ioState.SkipWithError("the engine did not find every changed number");
  }
  const double iterations = static_cast<double>(ioState.iterations());
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()) * shape.Items());
  ioState.counters["differences"] = static_cast<double>(changed);
  ioState.counters["check_ms"] = checkSeconds / iterations * 1e3;
  ioState.counters["root_check_ms"] = rootCheckSeconds / iterations * 1e3;
  // The engine's time over the library's IsSameAs on every pair of items (the check a JSON
  // library's == makes), and over IsSameAs on the root alone (which stops at typed items).
  ioState.counters["x_check"] = engineSeconds / checkSeconds;
  ioState.counters["x_root_check"] = engineSeconds / rootCheckSeconds;
}

// Changes every d item of every group (a third of W's items).
long ChangeEveryNumber(KEXStatsTreeDataItem& ioRoot)
{
  KEXRawCollPV& groups = ItemAccess::ChildrenOf(ioRoot);
  long changed = 0;
  for (int group = 1; group <= groups.Size(); ++group)
  {
    KEXRawCollPV& items = ItemAccess::ChildrenOf(*static_cast<KEXStatsTreeDataItem*>(groups[group]));
    for (int position = 1; position <= items.Size(); position += 3, ++changed)
      NumberAccess::SetValue(*static_cast<KEXStatsTreeDataItem_d*>(items[position]), -1.0 - position);
  }
  return changed;
}

// Arguments: scale in tenths, the number of rules (0: no rules file). All but the last rule
// select a label that no item has, so each difference is matched against every rule; the last
// lets every number through.
void BM_DiffUnderRules(benchmark::State& ioState)
{
  const BenchShape shape = BenchShapeAt(ioState.range(0) / 10.0);
  std::unique_ptr<KEXStatsTreeDataTree> current(BuildKexTree(shape));
  std::unique_ptr<KEXStatsTreeDataTree> baseline(BuildKexTree(shape));
  const long changed = ChangeEveryNumber(*baseline);
  std::string text;
  for (long rule = 1; rule < ioState.range(1); ++rule) text += "[[rule]]\nlabel = \"no such label * [mm]\"\nabs = 1\n";
  if (ioState.range(1) > 0) text += "[[rule]]\ntype = \"d\"\nabs = 1e300\n";
  kexstats::workflow::Rules rules;
  if (!kexstats::workflow::ParseRules("kexstats.toml", text, rules).Ok()) ioState.SkipWithError("the rules do not parse");
  kexstats::DiffOptions options;
  // By position, so that the time is the walk's and the rules', not the alignment's.
  options.pairing = kexstats::Pairing::Positional;
  options.maxDifferences = 100;
  options.rules = kexstats::workflow::RulesForFile(rules, "w.stats", true);
  double seconds = 0;
  for (auto _ : ioState)
  {
    const auto start = std::chrono::steady_clock::now();
    const kexstats::DiffResult result = kexstats::DiffTrees(*current, *baseline, options);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.found != changed) ioState.SkipWithError("the engine did not find every changed number");
    if (ioState.range(1) > 0 && result.allowed != changed) ioState.SkipWithError("the last rule did not let every number through");
  }
  ioState.counters["differences"] = static_cast<double>(changed);
  ioState.counters["ns_per_difference"] = seconds * 1e9 / (static_cast<double>(ioState.iterations()) * changed);
}

BENCHMARK(BM_DiffUnderRules)->ArgNames({"tenths", "rules"})->ArgsProduct({{1, 10, 40}, {0, 1, 16}})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DiffVsLibraryCheck)
  ->ArgNames({"tenths", "scattered", "positional"})
  ->ArgsProduct({{1, 10, 40}, {0, 1}, {0, 1}})
  ->Unit(benchmark::kMillisecond)
  ->UseManualTime();
} // namespace

BENCHMARK_MAIN();
