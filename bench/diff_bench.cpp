// The difference engine beside the library's own check on workload W at 0.1x, 1x and 4x: two
// equal trees, and trees with one changed number per group (1,000 at 1x), with each pairing.
// Every iteration times the library's check and the engine on the same pair, so the ratios
// come from one run on one machine state. And the engine on trees whose every number differs.
#include "workload.h"

#include "KEXStatsTreeDiff.h"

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

BENCHMARK(BM_DiffVsLibraryCheck)
  ->ArgNames({"tenths", "scattered", "positional"})
  ->ArgsProduct({{1, 10, 40}, {0, 1}, {0, 1}})
  ->Unit(benchmark::kMillisecond)
  ->UseManualTime();

// Every d item of the baseline a little off (333,667 differences at 1x), 100 kept as status
// keeps them: what counting every number difference by decade and label costs the engine.
void BM_EveryNumberDiffers(benchmark::State& ioState)
{
  const BenchShape shape = BenchShapeAt(ioState.range(0) / 10.0);
  std::unique_ptr<KEXStatsTreeDataTree> current(BuildKexTree(shape));
  std::unique_ptr<KEXStatsTreeDataTree> baseline(BuildKexTree(shape));
  long changed = 0;
  KEXRawCollPV& groups = ItemAccess::ChildrenOf(*baseline);
  for (int group = 1; group <= groups.Size(); ++group)
  {
    KEXRawCollPV& items = ItemAccess::ChildrenOf(*static_cast<KEXStatsTreeDataItem*>(groups[group]));
    for (int position = 1; position <= items.Size(); position += 3, ++changed)
    {
      auto& number = *static_cast<KEXStatsTreeDataItem_d*>(items[position]);
      NumberAccess::SetValue(number, NumberAccess::Of(number) * (1 + 1e-12) + 1e-300);
    }
  }
  kexstats::DiffOptions options;
  options.maxDifferences = 100;
  for (auto _ : ioState)
  {
    const kexstats::DiffResult result = kexstats::DiffTrees(*current, *baseline, options);
    if (result.found != changed) ioState.SkipWithError("the engine did not find every changed number");
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()) * shape.Items());
  ioState.counters["differences"] = static_cast<double>(changed);
}

BENCHMARK(BM_EveryNumberDiffers)->ArgName("tenths")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
