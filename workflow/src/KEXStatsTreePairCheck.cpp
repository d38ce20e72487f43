// The pair check: the library's verdict and the engine's differences on trees read once.
#include "KEXStatsTreePairCheck.h"

#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXStatsTreeWalk.h"

#include <cstring>
#include <memory>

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

bool PassesAgainstItsOwnBytes(KEXStatsTreeDataItem& iTree, const DiffOptions& iOptions)
{
  return !OptionsInUse(iOptions) && HoldsOnlyLibraryItems(iTree);
}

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
    if (!PassesAgainstItsOwnBytes(tree, iOptions))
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
