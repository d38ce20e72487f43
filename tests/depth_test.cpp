// Deep files and trees: read, compared, written, deleted and walked without running out of
// stack, on the default stack and on a thread whose small stack no per-level recursion would
// survive.
#include "KEXStatsTreeFuzzChecks.h"
#include "KEXStatsTreeUtilities.h"
#include "KEXStatsTreeWalk.h"
#include "member_access.h"
#include "instrumented_run.h"
#include "captured_read.h"
#include "cout_capture.h"
#include "report_lines.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kSmallStackBytes = 256 * 1024;

// How deep the files and trees of each test go.
struct Levels
{
  // On the default stack: a walk that recursed once per level would need far more than the
  // usual 8 MiB for a million levels, and still more than that stack holds for 100,000.
  int defaultStack;
  // On a 256 KiB stack, 100,000 levels leave under 3 bytes per level.
  int smallStack;
  // Writing is bounded by the format: an item at depth d is indented by d - 1 tabs, so a file
  // 10,000 levels deep already holds about 50 MB.
  int smallStackWritten;
};

// A million levels take over a minute under AddressSanitizer, most of one under
// ThreadSanitizer and far longer under valgrind, so those builds go to 100,000 on the default
// stack, and valgrind writes a shallower file.
Levels LevelsForThisRun()
{
#if defined(KEXSTATS_BUILT_WITH_ASAN) || defined(KEXSTATS_BUILT_WITH_TSAN)
  return {100000, 100000, 10000};
#else
  if (KEXSTATS_RUNNING_ON_VALGRIND()) return {100000, 100000, 2000};
  return {1000000, 100000, 10000};
#endif
}


// Runs iBody on a new thread with a 256 KiB stack and waits for it.
void RunOnSmallStack(const std::function<void()>& iBody)
{
  pthread_attr_t attributes;
  ASSERT_EQ(0, pthread_attr_init(&attributes));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, kSmallStackBytes));
  pthread_t thread;
  auto run = [](void* iJob) -> void* {
    (*static_cast<const std::function<void()>*>(iJob))();
    return nullptr;
  };
  const int created = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&iBody));
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(0, created);
  ASSERT_EQ(0, pthread_join(thread, nullptr));
}

// A file of iLevels nested "s" items without indentation (the reader ignores it), the deepest
// holding "bottom", with every list closed. A non-empty iBrokenEnd replaces the deepest item's
// record and all that follows it.
std::string DeepChainBytes(int iLevels, const std::string& iBrokenEnd = std::string())
{
  std::string bytes = "deep|";
  bytes.reserve(static_cast<std::size_t>(iLevels) * 7 + 16);
  for (int level = 1; level < iLevels; ++level) bytes += "\ns|v|";
  if (!iBrokenEnd.empty()) return bytes + iBrokenEnd;
  return bytes + "\ns|bottom|" + std::string(static_cast<std::size_t>(iLevels) + 1, '|') + "\n";
}

// Follows the only child down from iRoot; the number of levels below it, or -1 when some item
// on the way has another type than "s" or more than one child.
int ChainDepth(KEXStatsTreeDataItem& iRoot, KEXString& oBottomContent)
{
  KEXStatsTreeDataItem* item = &iRoot;
  int depth = 0;
  while (ItemAccess::ChildrenOf(*item).Size() == 1)
  {
    item = static_cast<KEXStatsTreeDataItem*>(ItemAccess::ChildrenOf(*item)[1]);
    if (!item->DoesNameMatch("s")) return -1;
    ++depth;
  }
  if (ItemAccess::ChildrenOf(*item).Size() != 0) return -1;
  KEXStatsTreeDataItem_s::GetString(*item, oBottomContent);
  return depth;
}

void CheckDeepFileReadsAndDeletes(int iLevels)
{
  const ScratchDir scratch;
  const std::string path = scratch.File("deep.stats");
  WriteBytes(path, DeepChainBytes(iLevels));
  const CapturedRead read = ReadCapturingReport(path);
  ASSERT_NE(nullptr, read.tree);
  EXPECT_EQ("", read.report);
  KEXString bottom;
  EXPECT_EQ(iLevels, ChainDepth(*read.tree, bottom));
  EXPECT_TRUE(bottom == "bottom");
  // The tree is deleted here, the whole chain with it.
}

// A chain of iLevels roots, each the only child of the one above, ending in iBottom (owned by
// the chain). Roots compare their children, so every level of such a chain is compared.
std::unique_ptr<KEXStatsTreeDataTree> RootChain(int iLevels, KEXStatsTreeDataItem* iBottom)
{
  std::unique_ptr<KEXStatsTreeDataTree> top(new KEXStatsTreeDataTree);
  KEXStatsTreeDataItem* item = top.get();
  for (int level = 1; level < iLevels; ++level)
  {
    KEXStatsTreeDataTree* child = new KEXStatsTreeDataTree;
    item->AddChild(child);
    item = child;
  }
  item->AddChild(iBottom);
  return top;
}

struct BottomDifference
{
  const char* description;
  std::function<KEXStatsTreeDataItem*()> currentBottom;
  std::function<KEXStatsTreeDataItem*()> baselineBottom;
  unsigned char same;
  std::string report;
};

void CheckDeepRootChainsCompare(int iLevels)
{
  const BottomDifference cases[] = {
      {"equal chains match silently", [] { return KEXStatsTreeDataItem_s::New("a"); },
       [] { return KEXStatsTreeDataItem_s::New("a"); }, 1, ""},
      {"a string difference at the bottom fails without a line", [] { return KEXStatsTreeDataItem_s::New("a"); },
       [] { return KEXStatsTreeDataItem_s::New("b"); }, 0, ""},
      {"a type difference at the bottom fails with its line", [] { return KEXStatsTreeDataItem_s::New("a"); },
       [] { return KEXStatsTreeDataItem_d::New(1.0); }, 0,
       kReportPrefix + "Data Type mismatch: s [Curr] Vs d [Baseline]\n"},
      {"one more level in the baseline fails with the child count line", [] { return new KEXStatsTreeDataTree; },
       [] {
         KEXStatsTreeDataTree* extra = new KEXStatsTreeDataTree;
         extra->AddChild(KEXStatsTreeDataItem_s::New("a"));
         return extra;
       },
       0, kReportPrefix + "Mismatch in number of children (0 [Curr] != 1 [Baseline]) of data type [__RootOfDataTree__]\n"},
  };
  for (const BottomDifference& difference : cases)
  {
    SCOPED_TRACE(difference.description);
    std::unique_ptr<KEXStatsTreeDataTree> current = RootChain(iLevels, difference.currentBottom());
    std::unique_ptr<KEXStatsTreeDataTree> baseline = RootChain(iLevels, difference.baselineBottom());
    CoutCapture capture;
    const unsigned char same = current->IsSameAs(*baseline);
    const std::string report = capture.Text();
    EXPECT_EQ(difference.same, same);
    EXPECT_EQ(difference.report, report);
  }
}

struct BrokenDeepFile
{
  const char* description;
  std::string end;         // the deepest record, broken
  std::string firstLines;  // the lines before those that name the "s" items
  int unnamedLevels;       // "s" levels, counted from the deepest, that get no " read failed" line
};

void CheckBrokenDeepFilesReport(int iLevels)
{
  const std::string readError = " read faced some file read error\n";
  const BrokenDeepFile cases[] = {
      {"the deepest content field cut short", "\ns|bott", kReportPrefix + "s" + readError, 0},
      {"the data ending right after the deepest type name", "\ns|", kReportPrefix + "s" + readError, 0},
      {"an unknown type name at the deepest level", "\nx|1|", kReportPrefix + "x: No takers for this class name\n", 1},
      {"a cut content field in a child of the deepest item", "\ns|bottom|\nd|1.5",
       kReportPrefix + "d" + readError + kReportPrefix + "d read failed\n", 0},
  };
  const ScratchDir scratch;
  const std::string path = scratch.File("broken.stats");
  for (const BrokenDeepFile& broken : cases)
  {
    SCOPED_TRACE(broken.description);
    WriteBytes(path, DeepChainBytes(iLevels, broken.end));
    const CapturedRead read = ReadCapturingReport(path);
    EXPECT_EQ(nullptr, read.tree);
    const std::string& report = read.report;
    std::string expected = broken.firstLines;
    const std::string failedLine = kReportPrefix + "s read failed\n";
    expected.reserve(expected.size() + failedLine.size() * static_cast<std::size_t>(iLevels));
    for (int level = broken.unnamedLevels; level < iLevels; ++level) expected += failedLine;
    // The whole text is tens of megabytes: say only where it first differs.
    const auto mismatch = std::mismatch(report.begin(), report.end(), expected.begin(), expected.end());
    EXPECT_TRUE(report == expected) << "the report lines differ at byte " << (mismatch.first - report.begin())
                                    << " of " << report.size() << " (expected " << expected.size() << ")";
  }
}

// An "s" chain of iLevels items with a "d" leaf, built in memory, with its file bytes.
std::unique_ptr<KEXStatsTreeDataTree> WritableChain(int iLevels, std::string& oBytes)
{
  std::unique_ptr<KEXStatsTreeDataTree> root(new KEXStatsTreeDataTree);
  oBytes = "|";
  KEXStatsTreeDataItem* item = root.get();
  for (int level = 1; level <= iLevels; ++level)
  {
    KEXStatsTreeDataItem_s* child = KEXStatsTreeDataItem_s::New("v");
    item->AddChild(child);
    item = child;
    oBytes += "\n" + std::string(static_cast<std::size_t>(level) - 1, '\t') + "s|v|";
  }
  item->AddChild(KEXStatsTreeDataItem_d::New(0.5));
  oBytes += "\n" + std::string(static_cast<std::size_t>(iLevels), '\t') + "d|0.5|";
  oBytes += std::string(static_cast<std::size_t>(iLevels) + 2, '|') + "\n";
  return root;
}

void CheckDeepTreeWrittenAndReadBack(int iLevels)
{
  const ScratchDir scratch;
  const std::string path = scratch.File("written.stats");
  std::string expectedBytes;
  std::unique_ptr<KEXStatsTreeDataTree> tree = WritableChain(iLevels, expectedBytes);
  {
    CoutCapture capture;
    EXPECT_EQ(1, tree->WriteToFile(path.c_str()));
    EXPECT_EQ("", capture.Text());
  }
  EXPECT_TRUE(ReadBytes(path) == expectedBytes) << "the written bytes differ";
  const CapturedRead back = ReadCapturingReport(path);
  ASSERT_NE(nullptr, back.tree);
  EXPECT_EQ("", back.report);
  // The leaf is a "d" item one level below the chain of "s" items.
  KEXStatsTreeDataItem* item = back.tree.get();
  int depth = 0;
  while (ItemAccess::ChildrenOf(*item).Size() == 1 && depth <= iLevels)
  {
    item = static_cast<KEXStatsTreeDataItem*>(ItemAccess::ChildrenOf(*item)[1]);
    ++depth;
  }
  double leaf = 0.0;
  EXPECT_EQ(iLevels + 1, depth);
  EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*item, leaf));
  EXPECT_EQ(0.5, leaf);
}

// A chain iLevels deep through the tree walk: each link is entered and left once, in order,
// at its own depth, and the deepest sees the whole path from the top.
void CheckDeepChainIsWalked(int iLevels)
{
  using KEXStatsTreeWalk::Next;
  using KEXStatsTreeWalk::Place;
  std::vector<int> chain(static_cast<std::size_t>(iLevels) + 1);
  for (std::size_t link = 0; link < chain.size(); ++link) chain[link] = static_cast<int>(link);
  struct Links
  {
    std::vector<int>& chain;
    int Count(int& iLink) const { return iLink < static_cast<int>(chain.size()) - 1 ? 1 : 0; }
    int& At(int& iLink, int) const { return chain[static_cast<std::size_t>(iLink) + 1]; }
  };
  struct Visitor
  {
    const int bottom;
    long entered = 0;
    long left = 0;
    long misplaced = 0;
    bool bottomPathWhole = false;

    Next Enter(int& iLink, const Place& iPlace)
    {
      if (iLink != entered++ || iPlace.Depth() != static_cast<std::size_t>(iLink)) ++misplaced;
      if (iLink == bottom)
        bottomPathWhole = iPlace.path == std::vector<int>(static_cast<std::size_t>(bottom), 1);
      return Next::IntoChildren;
    }
    bool Leave(int& iLink, const Place& iPlace)
    {
      if (iLink != bottom - left++ || iPlace.Depth() != static_cast<std::size_t>(iLink)) ++misplaced;
      return true;
    }
  } visitor{iLevels};
  EXPECT_TRUE(KEXStatsTreeWalk::Walk(chain[0], Links{chain}, visitor));
  EXPECT_EQ(iLevels + 1L, visitor.entered);
  EXPECT_EQ(iLevels + 1L, visitor.left);
  EXPECT_EQ(0, visitor.misplaced);
  EXPECT_TRUE(visitor.bottomPathWhole);
}

TEST(DepthOnDefaultStack, DeepChainIsWalked) { CheckDeepChainIsWalked(LevelsForThisRun().defaultStack); }

TEST(DepthOnSmallStack, DeepChainIsWalked)
{
  RunOnSmallStack([] { CheckDeepChainIsWalked(LevelsForThisRun().smallStack); });
}

TEST(DepthOnDefaultStack, DeepFileIsReadAndDeleted) { CheckDeepFileReadsAndDeletes(LevelsForThisRun().defaultStack); }

TEST(DepthOnDefaultStack, DeepRootChainsAreComparedAtEveryLevel)
{
  CheckDeepRootChainsCompare(LevelsForThisRun().defaultStack);
}

TEST(DepthOnDefaultStack, BrokenDeepFileGivesOneLinePerEnclosingItem)
{
  CheckBrokenDeepFilesReport(LevelsForThisRun().defaultStack);
}

TEST(DepthOnSmallStack, DeepFileIsReadAndDeleted)
{
  RunOnSmallStack([] { CheckDeepFileReadsAndDeletes(LevelsForThisRun().smallStack); });
}

TEST(DepthOnSmallStack, DeepRootChainsAreComparedAtEveryLevel)
{
  RunOnSmallStack([] { CheckDeepRootChainsCompare(LevelsForThisRun().smallStack); });
}

TEST(DepthOnSmallStack, BrokenDeepFileGivesOneLinePerEnclosingItem)
{
  RunOnSmallStack([] { CheckBrokenDeepFilesReport(LevelsForThisRun().smallStack); });
}

TEST(DepthOnSmallStack, DeepTreeIsWrittenAndReadBack)
{
  RunOnSmallStack([] { CheckDeepTreeWrittenAndReadBack(LevelsForThisRun().smallStackWritten); });
}
} // namespace
