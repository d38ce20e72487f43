// The pair check: the engine's differences under the judgement, beside the library's verdict,
// on trees read once.
#include "KEXStatsTreePairCheck.h"

#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXStatsTreeWalk.h"

#include <cstring>
#include <memory>

#include <algorithm>

namespace kexstats
{
namespace workflow
{
namespace
{
// The first word of a polymorphic object, its virtual table pointer, under the C++ ABI that
// g++ and clang follow: it tells the object's most-derived class without run-time type
// information, which a program built with -fno-rtti does not give its own classes.
const void* VirtualTableOf(const KEXStatsTreeDataItem& iItem)
{
  const void* table = nullptr;
  std::memcpy(&table, static_cast<const void*>(&iItem), sizeof table);
  return table;
}

// The virtual table of an item of exactly the class that iMake makes.
template <typename Make>
const void* TableOfMade(Make iMake)
{
  const std::unique_ptr<KEXStatsTreeDataItem> item(iMake());
  return VirtualTableOf(*item);
}
} // namespace

bool HoldsOnlyLibraryItems(KEXStatsTreeDataItem& iRoot)
{
  static const void* const kTables[] = {
    TableOfMade([] { return new KEXStatsTreeDataTree; }),
    TableOfMade([] { return KEXStatsTreeDataItem_s::New(KEXString()); }),
    TableOfMade([] { return KEXStatsTreeDataItem_d::New(0.0); }),
    TableOfMade([] { return KEXStatsTreeDataItem_PickedObject::New(KEXString()); }),
  };
  struct Visitor
  {
    KEXStatsTreeWalk::Next Enter(KEXStatsTreeDataItem& iItem, const KEXStatsTreeWalk::Place&)
    {
      const void* const table = VirtualTableOf(iItem);
      for (const void* known : kTables)
        if (table == known) return KEXStatsTreeWalk::Next::IntoChildren;
      return KEXStatsTreeWalk::Next::Stop;
    }
    bool Leave(KEXStatsTreeDataItem&, const KEXStatsTreeWalk::Place&) { return true; }
  };
  return KEXStatsTreeWalk::Walk(iRoot, KEXStatsTreeItemAccess::ItemChildren(), Visitor());
}

bool PassesAgainstItsOwnBytes(KEXStatsTreeDataItem& iTree, const Judgement& iJudgement)
{
  return iJudgement.options.ignoredPaths.empty() && HoldsOnlyLibraryItems(iTree);
}

PairVerdict EqualTreesVerdict(const Judgement& iJudgement)
{
  PairVerdict verdict;
  verdict.libraryPassed = verdict.passed = true;
  verdict.compare = iJudgement.compare.value_or(Compare::WholeTree);
  verdict.differences.pairing = iJudgement.options.pairing;
  return verdict;
}

std::string CompareWord(const std::optional<Compare>& iCompare)
{
  if (!iCompare) return std::string();
  return *iCompare == Compare::LibraryCheck ? "library" : "whole";
}

std::optional<Compare> CompareOfWord(const std::string& iWord)
{
  if (iWord == "whole") return Compare::WholeTree;
  if (iWord == "library") return Compare::LibraryCheck;
  return std::nullopt;
}

namespace
{
// The engine's options under iJudgement: the caller's, with the comparison it chose and the
// rules file's rules for the file.
DiffOptions EngineOptions(const Judgement& iJudgement)
{
  DiffOptions options = iJudgement.options;
  options.compare = iJudgement.compare.value_or(Compare::WholeTree);
  options.rules = iJudgement.rules ? RulesForFile(*iJudgement.rules, iJudgement.fileName, !iJudgement.compare) : DifferenceRule();
  return options;
}
} // namespace

PairVerdict ComparePair(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const Judgement& iJudgement)
{
  const DiffOptions options = EngineOptions(iJudgement);
  PairVerdict verdict;
  verdict.compare = options.compare;
  // The root's own virtual function: a program's class derived from the root decides itself.
  KEXStatsTreeDataItem& current = iCurrent;
  verdict.libraryLines = CaptureReportLines([&] { verdict.libraryPassed = current.IsSameAs(iBaseline) == 1; });
  verdict.differences = DiffTrees(iCurrent, iBaseline, options);
  const bool letThrough = verdict.differences.allowed > 0;
  if (options.compare == Compare::LibraryCheck && !letThrough)
    verdict.passed = verdict.libraryPassed;
  else
    verdict.passed = verdict.differences.verdict && (verdict.libraryPassed || letThrough);
  return verdict;
}

std::string LibraryCheckNote(const PairVerdict& iVerdict)
{
  if (iVerdict.passed == iVerdict.libraryPassed) return std::string();
  if (iVerdict.passed) return "the library's check alone would have failed: the options and rules let through what it fails on";
  return "the library's check alone would have passed: what fails lies where it does not look (below an s, d or "
         "PickedObject item, or in a content); compare = \"library\" judges as it does";
}

DiffResult BeyondBound(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const Judgement& iJudgement,
                       const NumberBound& iBound)
{
  // Within one tolerance or the other: the larger of each pair of sizes. Only the engine's
  // differences are asked for, so the library's own check is not run again.
  DiffOptions options = EngineOptions(iJudgement);
  NumberTolerance& tolerance = options.tolerance;
  tolerance.absolute = std::max(tolerance.absolute, iBound.absolute);
  tolerance.relative = std::max(tolerance.relative, iBound.relative);
  return DiffTrees(iCurrent, iBaseline, options);
}

PairCheck CheckPair(const std::string& iCurrentPath, const BaselineChoice& iChoice, const Judgement& iJudgement)
{
  PairCheck check;
  check.choice = iChoice;
  check.currentRead = ReadStatsFile(iCurrentPath, check.current);
  if (!check.currentRead.Ok()) return check;
  check.currentComplete = CheckComplete(check.current);
  check.baselineRead = ReadStatsFileBytes(iChoice.path, check.baseline);
  if (!check.baselineRead.Ok()) return check;
  check.sameBytes = check.baseline.bytes == check.current.bytes;
  if (check.sameBytes)
  {
    check.baselineComplete = check.currentComplete;
    KEXStatsTreeDataTree& tree = *check.current.tree;
    check.verdict = PassesAgainstItsOwnBytes(tree, iJudgement) ? EqualTreesVerdict(iJudgement) : ComparePair(tree, tree, iJudgement);
    return check;
  }
  check.baselineRead = ParseStatsBytes(iChoice.path, check.baseline.bytes, check.baseline.tree);
  if (!check.baselineRead.Ok()) return check;
  check.baselineComplete = CheckComplete(check.baseline);
  check.verdict = ComparePair(*check.current.tree, *check.baseline.tree, iJudgement);
  return check;
}
} // namespace workflow
} // namespace kexstats
