// The pair check: the library's verdict and the engine's differences on trees read once.
#include "KEXStatsTreePairCheck.h"

#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXStatsTreeWalk.h"

namespace kexstats
{
namespace workflow
{
namespace
{
// True when every item below iRoot is of the library's own types (s, d, PickedObject or a
// nested root), whose comparison of a tree with itself passes and finds no difference.
bool HoldsOnlyLibraryItems(KEXStatsTreeDataTree& iRoot)
{
  static const KEXString kTypes[] = {KEXString("s"), KEXString("d"), KEXString("PickedObject"), KEXString("__RootOfDataTree__")};
  struct Visitor
  {
    KEXStatsTreeWalk::Next Enter(KEXStatsTreeDataItem& iItem, const KEXStatsTreeWalk::Place& iPlace)
    {
      if (iPlace.Depth() == 0) return KEXStatsTreeWalk::Next::IntoChildren;
      const KEXString type = iItem.TypeName();
      for (const KEXString& known : kTypes)
        if (type == known) return KEXStatsTreeWalk::Next::IntoChildren;
      return KEXStatsTreeWalk::Next::Stop;
    }
    bool Leave(KEXStatsTreeDataItem&, const KEXStatsTreeWalk::Place&) { return true; }
  };
  KEXStatsTreeDataItem& root = iRoot;
  return KEXStatsTreeWalk::Walk(root, KEXStatsTreeItemAccess::ItemChildren(), Visitor());
}
} // namespace

bool OptionsInUse(const DiffOptions& iOptions)
{
  return iOptions.absoluteTolerance > 0 || iOptions.relativeTolerance > 0 || !iOptions.ignoredPaths.empty() || iOptions.deep;
}

PairVerdict ComparePair(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const DiffOptions& iOptions)
{
  PairVerdict verdict;
  // The root's own virtual function: a program's class derived from the root decides itself.
  KEXStatsTreeDataItem& current = iCurrent;
  verdict.libraryLines = CaptureReportLines([&] { verdict.libraryPassed = current.IsSameAs(iBaseline) == 1; });
  verdict.differences = DiffTrees(iCurrent, iBaseline, iOptions);
  verdict.passed = OptionsInUse(iOptions) ? verdict.differences.verdict : verdict.libraryPassed;
  return verdict;
}

PairCheck CheckPair(const std::string& iCurrentPath, const std::string& iBaselinePath, const DiffOptions& iOptions)
{
  PairCheck check;
  check.currentRead = ReadStatsFile(iCurrentPath, check.current);
  if (!check.currentRead.Ok()) return check;
  check.currentComplete = CheckComplete(check.current);
  check.baselineRead = ReadStatsFileBytes(iBaselinePath, check.baseline);
  if (!check.baselineRead.Ok()) return check;
  check.sameBytes = check.baseline.bytes == check.current.bytes;
  if (check.sameBytes)
  {
    check.baselineComplete = check.currentComplete;
    KEXStatsTreeDataTree& tree = *check.current.tree;
    if (OptionsInUse(iOptions) || !HoldsOnlyLibraryItems(tree))
      check.verdict = ComparePair(tree, tree, iOptions);
    else
    {
      check.verdict.libraryPassed = check.verdict.passed = true;
      check.verdict.differences.pairing = iOptions.pairing;
    }
    return check;
  }
  check.baselineRead = ParseStatsBytes(iBaselinePath, check.baseline.bytes, check.baseline.tree);
  if (!check.baselineRead.Ok()) return check;
  check.baselineComplete = CheckComplete(check.baseline);
  check.verdict = ComparePair(*check.current.tree, *check.baseline.tree, iOptions);
  return check;
}
} // namespace workflow
} // namespace kexstats
