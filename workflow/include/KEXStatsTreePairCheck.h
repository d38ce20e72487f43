// The check of a current tree against its baseline, the one verdict that the testing companion
// and every command of the tool give: the difference engine's list of what differs in the
// whole tree, under the caller's options and the rules file, beside the library's IsSameAs,
// called through the current root's own virtual function.
#ifndef KEXSTATS_WORKFLOW_PAIR_CHECK_H
#define KEXSTATS_WORKFLOW_PAIR_CHECK_H

#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeOutcome.h"
#include "KEXStatsTreeRules.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeVariants.h"

#include <optional>
#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
// How a pair is judged: the caller's own options (a test's, or the tool's), over the rules
// file beside the baselines. Where both speak, the caller's win: its tolerance and ignored
// paths let differences through before any rule is asked, and its choice of comparison
// leaves the rules' compare = "library" out.
struct Judgement
{
  // The tolerance, ignored paths, pairing and number of differences kept, as the caller gives
  // them; ComparePair sets their rules and compare.
  DiffOptions options;
  // The caller's choice of which differences fail; unset: every difference in the whole tree,
  // but for what a rule's compare = "library" lets through.
  std::optional<Compare> compare;
  // The rules file beside the baselines (none when null), and the generic file name whose
  // rules apply.
  const Rules* rules = nullptr;
  std::string fileName;
};

// A caller's choice of comparison as the tool's --compare and the run records name it: "whole",
// "library", or "" for none.
std::string CompareWord(const std::optional<Compare>& iCompare);
// The choice iWord names (see CompareWord); none for "" and for any other word.
std::optional<Compare> CompareOfWord(const std::string& iWord);

struct PairVerdict
{
  // What iCurrent.IsSameAs(iBaseline) gave, and the report lines it printed (raw).
  bool libraryPassed = false;
  std::vector<std::string> libraryLines;
  // The engine's differences under the judgement.
  DiffResult differences;
  // The comparison used.
  Compare compare = Compare::WholeTree;
  // The verdict. Compare::WholeTree: no difference anywhere that nothing lets through.
  // Compare::LibraryCheck: IsSameAs's verdict, or with something let through the engine's on
  // what is left where the library's check looks. Either way a pair that IsSameAs fails
  // passes only when the options or rules let something through.
  bool passed = false;
};

// True when every item of the tree is of one of the library's own classes (the root, s, d,
// PickedObject), told by its virtual table: a program's own class is not, even under one of
// those names.
bool HoldsOnlyLibraryItems(KEXStatsTreeDataItem& iRoot);

// True when iTree, compared under iJudgement with a tree read from its own bytes as the library
// writes them, surely gives EqualTreesVerdict: its items are all of the library's own classes,
// whose writing and reading give back equal items, and no ignored path asks to be told whether
// it met an item. Tolerances, rules and the choice of comparison only act on differences, of
// which equal trees have none. Such a comparison need not be made.
bool PassesAgainstItsOwnBytes(KEXStatsTreeDataItem& iTree, const Judgement& iJudgement);

// What ComparePair gives for two equal trees of the library's own items under iJudgement: a
// pass of both checks with no difference, under the comparison and pairing it asks for.
PairVerdict EqualTreesVerdict(const Judgement& iJudgement);

// Compares the two trees once with the library's check and once with the engine. Takes
// std::cout while IsSameAs runs (see CaptureReportLines).
PairVerdict ComparePair(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const Judgement& iJudgement);

// When the library's check alone would have decided otherwise, that sentence for people, raw:
// it would have passed (what fails lies where it does not look), or it would have failed (and
// the options or rules let that through); "" when both agree.
std::string LibraryCheckNote(const PairVerdict& iVerdict);

// A bound on how far numbers may move, as accept --max-rel and --max-abs give it: a number
// difference lies within it when it is within either size (see WithinTolerance). A bound of
// 0 holds no difference at all.
struct NumberBound
{
  bool given = false;
  double relative = 0;
  double absolute = 0;
};

// The differences of a pair that lie beyond iBound: the engine's differences as ComparePair
// finds them under iJudgement (the rules in force), with the bound as one more tolerance, the
// larger of each size, so that a number within the judgement's tolerance or the bound is let
// through before any rule is asked. Total() is 0 when every difference that counts is a
// number within the bound. Takes std::cout as DiffTrees does.
DiffResult BeyondBound(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const Judgement& iJudgement,
                       const NumberBound& iBound);

// Two stats files compared: each read once, its tree made of those bytes, each judged complete
// on the same bytes, and the verdict of ComparePair.
struct PairCheck
{
  StatsFile current;
  StatsFile baseline;
  // The baseline compared with: the variant's file or the generic one.
  BaselineChoice choice;
  // How reading each went; the baseline is not read when the current file fails.
  Outcome currentRead;
  Outcome baselineRead;
  // Whether each file that read is complete (see CheckComplete).
  Outcome currentComplete;
  Outcome baselineComplete;
  // The baseline holds the current file's bytes: they were parsed and judged complete once
  // (baselineComplete is currentComplete), baseline.tree stays null, and the verdict is that of
  // the current tree compared with itself.
  bool sameBytes = false;
  // Set when both read.
  PairVerdict verdict;

  bool BothRead() const { return currentRead.Ok() && baselineRead.Ok(); }
  // The tree read from the baseline's bytes: the current tree when they are the same bytes.
  KEXStatsTreeDataTree* BaselineTree() const { return sameBytes ? current.tree.get() : baseline.tree.get(); }
};

// Checks the current file at iCurrentPath against the baseline iChoice chose. A missing
// baseline is baselineRead of kind Missing. Two files of the same bytes (most pairs of a run)
// are read and checked once: when PassesAgainstItsOwnBytes, the verdict is EqualTreesVerdict;
// any other tree is compared with itself, so that a program type's own IsSameAs still decides.
PairCheck CheckPair(const std::string& iCurrentPath, const BaselineChoice& iChoice, const Judgement& iJudgement);
} // namespace workflow
} // namespace kexstats

#endif
