// The library's benchmark suite: workload W built, written, read, compared and deleted at
// 0.1x, 1x and 4x, and compared with its groups as nested roots; a report line on one to eight
// threads; the number and trim utilities; the field reader and writer alone; and the growth of
// very long lists, heavily escaped fields, huge fields and chains of nested roots with their size.
#include "scratch_dir.h"
#include "workload.h"

#include "KEXStatsTreeReadableFile.h"
#include "KEXStatsTreeUtils.h"
#include "KEXStatsTreeWritableFile.h"
#include "KEXUnicodeString.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Scales are given in tenths, so that the arguments are integers: 1 is 0.1x, 40 is 4x.
BenchShape ShapeOf(const benchmark::State& iState) { return BenchShapeAt(iState.range(0) / 10.0); }

// A scratch file in a directory of this process's own, removed at exit.
std::string ScratchPath(const std::string& iName)
{
  static const ScratchDir scratch;
  return scratch.File(iName);
}

long FileSize(const std::string& iPath)
{
  struct stat status = {};
  return ::stat(iPath.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : 0;
}

void ReportVolume(benchmark::State& ioState, long iItems, long iBytes)
{
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()) * iItems);
  ioState.SetBytesProcessed(static_cast<int64_t>(ioState.iterations()) * iBytes);
  ioState.counters["peak_MB"] = static_cast<double>(BenchPeakResident()) / 1e6;
}

// The stats file of W at the benchmark's scale, written once per scale.
const std::string& WorkloadFile(const BenchShape& iShape)
{
  static std::map<int, std::string> written; // its strings stay where they are
  const auto found = written.find(iShape.groups);
  if (found != written.end()) return found->second;
  const std::string path = ScratchPath("w" + std::to_string(iShape.groups) + ".stats");
  std::unique_ptr<KEXStatsTreeDataTree> tree(BuildKexTree(iShape));
  if (!tree->WriteToFile(KEXUnicodeString(path.c_str()))) std::abort();
  return written.emplace(iShape.groups, path).first->second;
}

// Memory per item is kexstats_memory_bench's: the item pool keeps its slabs for the next tree,
// so only a fresh process shows what a tree costs.
void BM_Build(benchmark::State& ioState)
{
  const BenchShape shape = ShapeOf(ioState);
  for (auto _ : ioState)
  {
    KEXStatsTreeDataTree* tree = BuildKexTree(shape);
    ioState.PauseTiming();
    delete tree;
    ioState.ResumeTiming();
  }
  ReportVolume(ioState, shape.Items(), FileSize(WorkloadFile(shape)));
}

void BM_Delete(benchmark::State& ioState)
{
  const BenchShape shape = ShapeOf(ioState);
  for (auto _ : ioState)
  {
    ioState.PauseTiming();
    KEXStatsTreeDataTree* tree = BuildKexTree(shape);
    ioState.ResumeTiming();
    delete tree;
  }
  ReportVolume(ioState, shape.Items(), FileSize(WorkloadFile(shape)));
}

void BM_Write(benchmark::State& ioState)
{
  const BenchShape shape = ShapeOf(ioState);
  std::unique_ptr<KEXStatsTreeDataTree> tree(BuildKexTree(shape));
  const KEXUnicodeString path(ScratchPath("write.stats").c_str());
  for (auto _ : ioState)
  {
    if (!tree->WriteToFile(path)) ioState.SkipWithError("write failed");
  }
  ReportVolume(ioState, shape.Items(), FileSize(path.ConvertToChar()));
}

void BM_Read(benchmark::State& ioState)
{
  const BenchShape shape = ShapeOf(ioState);
  const std::string& file = WorkloadFile(shape);
  const KEXUnicodeString path(file.c_str());
  for (auto _ : ioState)
  {
    KEXStatsTreeDataTree* tree = KEXStatsTreeDataTree::ReadFromFile(path);
    ioState.PauseTiming();
    if (!tree)
    {
      ioState.SkipWithError("read failed");
      break;
    }
    delete tree;
    ioState.ResumeTiming();
  }
  ReportVolume(ioState, shape.Items(), FileSize(file));
}

void BM_Compare(benchmark::State& ioState)
{
  const BenchShape shape = ShapeOf(ioState);
  std::unique_ptr<KEXStatsTreeDataTree> current(BuildKexTree(shape));
  std::unique_ptr<KEXStatsTreeDataTree> baseline(BuildKexTree(shape));
  for (auto _ : ioState)
  {
    if (!KexTreesEqual(*current, *baseline)) ioState.SkipWithError("equal trees compared unequal");
  }
  ReportVolume(ioState, shape.Items(), FileSize(WorkloadFile(shape)));
}

// W with each group an item of the root class itself instead of an "s" item, so that IsSameAs
// on the root compares every one of the million items, the nested roots' lists of children
// pair by pair.
KEXStatsTreeDataTree* BuildNestedRootTree(const BenchShape& iShape)
{
  KEXStatsTreeDataTree* root = new KEXStatsTreeDataTree;
  for (int group = 0; group < iShape.groups; ++group)
  {
    KEXStatsTreeDataTree* groupRoot = new KEXStatsTreeDataTree;
    AddBenchGroupChildren(*groupRoot, group, iShape.perGroup);
    root->AddChild(groupRoot);
  }
  return root;
}

void BM_CompareNestedRoots(benchmark::State& ioState)
{
  const BenchShape shape = ShapeOf(ioState);
  std::unique_ptr<KEXStatsTreeDataTree> current(BuildNestedRootTree(shape));
  std::unique_ptr<KEXStatsTreeDataTree> baseline(BuildNestedRootTree(shape));
  KEXStatsTreeDataItem& currentItem = *current;
  for (auto _ : ioState)
  {
    if (!currentItem.IsSameAs(*baseline)) ioState.SkipWithError("equal trees compared unequal");
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()) * shape.Items());
}

// 0.1x, 1x and 4x.
void WorkloadScales(benchmark::internal::Benchmark* ioBenchmark)
{
  ioBenchmark->ArgName("tenths")->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Build)->Apply(WorkloadScales);
BENCHMARK(BM_Delete)->Apply(WorkloadScales);
BENCHMARK(BM_Write)->Apply(WorkloadScales);
BENCHMARK(BM_Read)->Apply(WorkloadScales);
BENCHMARK(BM_Compare)->Apply(WorkloadScales);
BENCHMARK(BM_CompareNestedRoots)->Apply(WorkloadScales);

// The values of W's "d" items, which are typical measured values with 17-digit texts.
std::vector<double> SampleDoubles()
{
  std::vector<double> values;
  for (int index = 0; index < 1000; ++index) values.push_back(BenchDoubleValue(index, index * 7 % 1000));
  values.push_back(0.1);
  values.push_back(-0.0);
  values.push_back(1e300);
  return values;
}

void BM_DoubleToString(benchmark::State& ioState)
{
  const std::vector<double> values = SampleDoubles();
  for (auto _ : ioState)
  {
    for (const double value : values) benchmark::DoNotOptimize(KEXStatsTreeUtils::DoubleToString(value));
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations() * values.size()));
}

void BM_StringToDouble(benchmark::State& ioState)
{
  std::vector<KEXString> texts;
  for (const double value : SampleDoubles()) texts.push_back(KEXStatsTreeUtils::DoubleToString(value));
  for (auto _ : ioState)
  {
    for (const KEXString& text : texts) benchmark::DoNotOptimize(KEXStatsTreeUtils::StringToDouble(text));
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations() * texts.size()));
}

// Arg 0: a type name as the reader has it, after its line feed and tabs; 1: already trimmed.
void BM_TrimString(benchmark::State& ioState)
{
  const KEXString input(ioState.range(0) == 0 ? "\n\t\tPickedObject" : "PickedObject");
  for (auto _ : ioState)
  {
    KEXString text(input);
    KEXStatsTreeUtils::TrimString(text);
    benchmark::DoNotOptimize(text);
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()));
}

// A stream buffer that takes every byte and keeps none, so that a report line costs its making
// and its insertion, not a terminal's or a file's.
class DroppingBuffer : public std::streambuf
{
protected:
  std::streamsize xsputn(const char*, std::streamsize iCount) override { return iCount; }
  int overflow(int iChar) override { return traits_type::not_eof(iChar); }
};

// One report line per iteration: the comparison of two roots whose one child differs in type,
// with std::cout dropping what it gets. On several threads, the lines meet at the report lock.
void BM_ReportLine(benchmark::State& ioState)
{
  static DroppingBuffer dropped;
  static std::streambuf* saved = nullptr;
  KEXStatsTreeDataTree current;
  KEXStatsTreeDataTree baseline;
  current.AddChild(KEXStatsTreeDataItem_s::New(KEXString("a")));
  baseline.AddChild(KEXStatsTreeDataItem_d::New(1.5));
  KEXStatsTreeDataItem& currentRoot = current;
  if (ioState.thread_index() == 0) saved = std::cout.rdbuf(&dropped);
  for (auto _ : ioState)
  {
    benchmark::DoNotOptimize(currentRoot.IsSameAs(baseline));
  }
  if (ioState.thread_index() == 0) std::cout.rdbuf(saved);
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()));
}

BENCHMARK(BM_ReportLine)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_DoubleToString);
BENCHMARK(BM_StringToDouble);
BENCHMARK(BM_TrimString)->ArgName("trimmed")->Arg(0)->Arg(1);

// The field writer alone: a million content fields like W's, with no tree around them.
constexpr int kFieldCount = 1000000;

std::vector<KEXString> SampleFields()
{
  std::vector<KEXString> fields;
  for (int index = 0; index < 1000; ++index) fields.emplace_back(BenchLabelText(index).c_str());
  return fields;
}

void BM_FieldWriter(benchmark::State& ioState)
{
  const std::vector<KEXString> fields = SampleFields();
  const std::string& path = ScratchPath("fields.stats");
  for (auto _ : ioState)
  {
    KEXStatsTreeWritableFile file(KEXUnicodeString(path.c_str()));
    for (int index = 0; index < kFieldCount; ++index)
    {
      if (!file.WriteItemContent(fields[static_cast<std::size_t>(index) % fields.size()]))
        ioState.SkipWithError("write failed");
    }
  }
  ReportVolume(ioState, kFieldCount, FileSize(path));
}

void BM_FieldReader(benchmark::State& ioState)
{
  const std::string& path = ScratchPath("fields-read.stats");
  {
    const std::vector<KEXString> fields = SampleFields();
    KEXStatsTreeWritableFile file(KEXUnicodeString(path.c_str()));
    for (int index = 0; index < kFieldCount; ++index)
      file.WriteItemContent(fields[static_cast<std::size_t>(index) % fields.size()]);
  }
  for (auto _ : ioState)
  {
    KEXStatsTreeReadableFile file(KEXUnicodeString(path.c_str()));
    KEXString field;
    int count = 0;
    while (file.ReadItemContent(field)) ++count;
    if (count != kFieldCount) ioState.SkipWithError("wrong number of fields read");
  }
  ReportVolume(ioState, kFieldCount, FileSize(path));
}

BENCHMARK(BM_FieldWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FieldReader)->Unit(benchmark::kMillisecond)->UseRealTime();

// Extreme shapes, each at four sizes up to the one named, with a fitted growth order: the
// time per byte must stay flat (O(N)) however the size grows.
KEXStatsTreeDataTree* TreeOfSiblings(long iCount)
{
  KEXStatsTreeDataTree* root = new KEXStatsTreeDataTree;
  for (long index = 0; index < iCount; ++index) root->AddChild(KEXStatsTreeDataItem_s::New(KEXString("x")));
  return root;
}

// One "s" child whose content is iLength bytes; with iEscaped every byte needs a backslash.
KEXStatsTreeDataTree* TreeOfOneField(long iLength, bool iEscaped)
{
  KEXStatsTreeDataTree* root = new KEXStatsTreeDataTree;
  const std::string text(static_cast<std::size_t>(iLength), iEscaped ? '|' : 'a');
  root->AddChild(KEXStatsTreeDataItem_s::New(KEXString(text.c_str())));
  return root;
}

KEXStatsTreeDataTree* ExtremeTree(int iShape, long iSize)
{
  switch (iShape)
  {
  case 0: return TreeOfSiblings(iSize);
  case 1: return TreeOfOneField(iSize, true);
  default: return TreeOfOneField(iSize, false);
  }
}

// The items below the root: the siblings, or the one item with the long field.
long ExtremeItems(int iShape, long iSize) { return iShape == 0 ? iSize : 1; }

// A chain of iLevels roots, each the only child of the one above, with an "s" item at the
// bottom: the comparison walks it without recursion.
KEXStatsTreeDataTree* ChainOfRoots(long iLevels)
{
  KEXStatsTreeDataTree* top = new KEXStatsTreeDataTree;
  KEXStatsTreeDataTree* bottom = top;
  for (long level = 1; level < iLevels; ++level)
  {
    KEXStatsTreeDataTree* next = new KEXStatsTreeDataTree;
    bottom->AddChild(next);
    bottom = next;
  }
  bottom->AddChild(KEXStatsTreeDataItem_s::New(KEXString("x")));
  return top;
}

void BM_CompareChainOfRoots(benchmark::State& ioState)
{
  std::unique_ptr<KEXStatsTreeDataTree> current(ChainOfRoots(ioState.range(0)));
  std::unique_ptr<KEXStatsTreeDataTree> baseline(ChainOfRoots(ioState.range(0)));
  KEXStatsTreeDataItem& currentItem = *current;
  for (auto _ : ioState)
  {
    if (!currentItem.IsSameAs(*baseline)) ioState.SkipWithError("equal chains compared unequal");
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()) * ioState.range(0));
  ioState.SetComplexityN(ioState.range(0));
}

void BM_ExtremeWrite(benchmark::State& ioState, int iShape)
{
  std::unique_ptr<KEXStatsTreeDataTree> tree(ExtremeTree(iShape, ioState.range(0)));
  const KEXUnicodeString path(ScratchPath("extreme-write.stats").c_str());
  for (auto _ : ioState)
  {
    if (!tree->WriteToFile(path)) ioState.SkipWithError("write failed");
  }
  ReportVolume(ioState, ExtremeItems(iShape, ioState.range(0)), FileSize(path.ConvertToChar()));
  ioState.SetComplexityN(ioState.range(0));
}

void BM_ExtremeRead(benchmark::State& ioState, int iShape)
{
  const std::string& file = ScratchPath("extreme-read.stats");
  const KEXUnicodeString path(file.c_str());
  {
    std::unique_ptr<KEXStatsTreeDataTree> tree(ExtremeTree(iShape, ioState.range(0)));
    if (!tree->WriteToFile(path)) std::abort();
  }
  for (auto _ : ioState)
  {
    std::unique_ptr<KEXStatsTreeDataTree> tree(KEXStatsTreeDataTree::ReadFromFile(path));
    if (!tree) ioState.SkipWithError("read failed");
  }
  ReportVolume(ioState, ExtremeItems(iShape, ioState.range(0)), FileSize(file));
  ioState.SetComplexityN(ioState.range(0));
}

// Eighth, quarter, half and whole of iLargest, with the growth order fitted to them.
void GrowingTo(benchmark::internal::Benchmark* ioBenchmark, const char* iName, long iLargest)
{
  ioBenchmark->ArgName(iName);
  for (long size = iLargest / 8; size <= iLargest; size *= 2) ioBenchmark->Arg(size);
  ioBenchmark->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void SiblingCounts(benchmark::internal::Benchmark* ioBenchmark) { GrowingTo(ioBenchmark, "siblings", 100000); }
void EscapeCounts(benchmark::internal::Benchmark* ioBenchmark) { GrowingTo(ioBenchmark, "escapes", 100000); }
void FieldBytes(benchmark::internal::Benchmark* ioBenchmark) { GrowingTo(ioBenchmark, "bytes", 10000000); }
void ChainLevels(benchmark::internal::Benchmark* ioBenchmark) { GrowingTo(ioBenchmark, "levels", 100000); }

BENCHMARK_CAPTURE(BM_ExtremeWrite, siblings, 0)->Apply(SiblingCounts);
BENCHMARK_CAPTURE(BM_ExtremeRead, siblings, 0)->Apply(SiblingCounts);
BENCHMARK_CAPTURE(BM_ExtremeWrite, escapes, 1)->Apply(EscapeCounts);
BENCHMARK_CAPTURE(BM_ExtremeRead, escapes, 1)->Apply(EscapeCounts);
BENCHMARK_CAPTURE(BM_ExtremeWrite, big_field, 2)->Apply(FieldBytes);
BENCHMARK_CAPTURE(BM_ExtremeRead, big_field, 2)->Apply(FieldBytes);
BENCHMARK(BM_CompareChainOfRoots)->Apply(ChainLevels);
} // namespace

BENCHMARK_MAIN();
