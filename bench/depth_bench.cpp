// Benchmark of what a deep tree costs the workflow, side by side against depth: the complete-file
// check of a file written without indentation (as status, check and accept make it), the
// difference engine on two chains that differ at every level with every difference described
// as kexstats diff prints it, and the testing companion's check of such a chain. Each figure
// comes from a fresh process: its time and its peak memory. A program, not a test: it prints its
// figures.
//
//   kexstats_depth_bench [--depths D1,D2,...] [--companion-depths D1,D2,...]
//   kexstats_depth_bench --once OPERATION DEPTH     (one operation in this process, for callgrind)
//
// Defaults: 40,000 and 80,000 levels; the companion at 4,000, 8,000 and 16,000, since it writes
// the current file in the library's form, whose indentation alone holds depth * depth / 2 tabs,
// and compares it with a baseline in that form (the library's own WriteToFile is timed beside
// it). OPERATION is complete, diff or companion.
#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeDataTree.h"
#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXUnicodeString.h"
#include "scratch_dir.h"
#include "workload.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace workflow = kexstats::workflow;

// A chain of iDepth s items of content iText, each the only child of the one above, written
// without indentation: what a program writing by hand, or a file compacted, holds.
std::string CompactChain(int iDepth, const std::string& iText)
{
  std::string file = "R|";
  for (int level = 0; level < iDepth; ++level) file += "\ns|" + iText + "|";
  return file + std::string(static_cast<std::size_t>(iDepth) + 1, '|') + "\n";
}

std::unique_ptr<KEXStatsTreeDataTree> ChainTree(int iDepth, const char* iText)
{
  std::unique_ptr<KEXStatsTreeDataTree> root(new KEXStatsTreeDataTree);
  KEXStatsTreeDataItem* parent = root.get();
  for (int level = 0; level < iDepth; ++level)
  {
    KEXStatsTreeDataItem* const child = KEXStatsTreeDataItem_s::New(iText);
    parent->AddChild(child);
    parent = child;
  }
  return root;
}

workflow::StatsFile Parsed(const std::string& iBytes)
{
  workflow::StatsFile file;
  file.path = "deep.stats";
  file.bytes = iBytes;
  if (!workflow::ParseStatsBytes(file.path, file.bytes, file.tree).Ok()) throw std::runtime_error("the chain does not read");
  return file;
}

// One operation at one depth; throws when it does not give what it should.
void RunOnce(const std::string& iOperation, int iDepth)
{
  if (iOperation == "complete")
  {
    const workflow::Outcome complete = workflow::CheckComplete(Parsed(CompactChain(iDepth, "x")));
    if (complete.kind != workflow::OutcomeKind::Incomplete) throw std::runtime_error("a compact chain is judged complete");
  }
  else if (iOperation == "diff")
  {
    workflow::StatsFile current = Parsed(CompactChain(iDepth, "a"));
    workflow::StatsFile baseline = Parsed(CompactChain(iDepth, "b"));
    const workflow::PairVerdict verdict = workflow::ComparePair(*current.tree, *baseline.tree, workflow::Judgement());
    std::size_t printed = 0;
    for (const kexstats::Difference& difference : verdict.differences.differences)
      printed += kexstats::DescribeDifference(difference).size() + 1;
    if (verdict.differences.found != iDepth || printed == 0) throw std::runtime_error("not every level differs");
  }
  else if (iOperation == "companion" || iOperation == "write")
  {
    ScratchDir dir;
    std::filesystem::create_directories(dir.File("out"));
    const std::unique_ptr<KEXStatsTreeDataTree> tree = ChainTree(iDepth, "a");
    if (iOperation == "write")
    {
      if (!tree->WriteToFile(KEXUnicodeString(dir.File("out/deep.stats").c_str()))) throw std::runtime_error("cannot write");
      return;
    }
    // The baseline in the library's form, as the companion accepts only such baselines.
    std::filesystem::create_directories(dir.File("in"));
    if (!ChainTree(iDepth, "b")->WriteToFile(KEXUnicodeString(dir.File("in/deep.stats").c_str())))
      throw std::runtime_error("cannot write the baseline");
    kexstats::BaselineCheckOptions options;
    options.outputDirectory = dir.File("out");
    options.baselineDirectory = dir.File("in");
    const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(*tree, "deep.stats", options);
    if (result.passed || result.message.find("more difference(s) not listed") == std::string::npos)
      throw std::runtime_error("the check did not fail with a bounded message");
  }
  else
    throw std::invalid_argument("unknown operation " + iOperation);
}

// RunOnce in a child process.
BenchChildMeasure InChild(const std::string& iOperation, int iDepth)
{
  return BenchMeasureChild([&] {
    try
    {
      RunOnce(iOperation, iDepth);
    }
    catch (const std::exception& iError)
    {
      std::fprintf(stderr, "%s at %d levels: %s\n", iOperation.c_str(), iDepth, iError.what());
      ::_exit(1);
    }
    ::_exit(0);
  });
}

std::vector<int> Depths(const std::string& iList)
{
  std::vector<int> depths;
  std::istringstream items(iList);
  for (std::string item; std::getline(items, item, ',');) depths.push_back(std::stoi(item));
  return depths;
}

void Table(const char* iWhat, const std::string& iOperation, const std::vector<int>& iDepths)
{
  BenchChildMeasure first;
  for (const int depth : iDepths)
  {
    const BenchChildMeasure measure = InChild(iOperation, depth);
    if (depth == iDepths.front()) first = measure;
    std::printf("%-46s %7d levels  %8.3f s %9.1f MB  %s", iWhat, depth, measure.seconds, measure.peakKilobytes / 1024.0,
                measure.exitStatus == 0 ? "" : "FAILED ");
    if (depth != iDepths.front())
      std::printf("(x%.2f time, x%.2f memory for x%.2f depth)", measure.seconds / first.seconds,
                  static_cast<double>(measure.peakKilobytes) / static_cast<double>(first.peakKilobytes),
                  static_cast<double>(depth) / iDepths.front());
    std::printf("\n");
  }
}
} // namespace

int main(int argc, char** argv)
{
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 3 && arguments[0] == "--once")
  {
    RunOnce(arguments[1], std::stoi(arguments[2]));
    return 0;
  }
  std::string depths = "40000,80000", companionDepths = "4000,8000,16000";
  for (std::size_t index = 0; index + 1 < arguments.size(); index += 2)
  {
    if (arguments[index] == "--depths") depths = arguments[index + 1];
    else if (arguments[index] == "--companion-depths") companionDepths = arguments[index + 1];
    else throw std::invalid_argument("unknown option " + arguments[index]);
  }
  Table("complete-file check of a compact chain", "complete", Depths(depths));
  Table("diff of chains that differ at every level", "diff", Depths(depths));
  Table("CheckAgainstBaseline of such a chain", "companion", Depths(companionDepths));
  Table("  of which the library's own WriteToFile", "write", Depths(companionDepths));
  return 0;
}
