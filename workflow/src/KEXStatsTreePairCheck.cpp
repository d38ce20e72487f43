// The pair check: the library's verdict and the engine's differences on trees read once.
#include "KEXStatsTreePairCheck.h"

#include "KEXStatsTreeReportCapture.h"

#include <algorithm>

namespace kexstats
{
namespace workflow
{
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

DiffResult BeyondBound(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const DiffOptions& iOptions,
                       const NumberBound& iBound)
{
  // Within one tolerance or the other: the larger of each pair of sizes.
  DiffOptions bounded = iOptions;
  bounded.absoluteTolerance = std::max(iOptions.absoluteTolerance, iBound.absolute);
  bounded.relativeTolerance = std::max(iOptions.relativeTolerance, iBound.relative);
  return DiffTrees(iCurrent, iBaseline, bounded);
}

PairCheck CheckPair(const std::string& iCurrentPath, const std::string& iBaselinePath, const DiffOptions& iOptions)
{
  PairCheck check;
  check.currentRead = ReadStatsFile(iCurrentPath, check.current);
  if (!check.currentRead.Ok()) return check;
  check.currentComplete = CheckComplete(check.current);
  check.baselineRead = ReadStatsFile(iBaselinePath, check.baseline);
  if (!check.baselineRead.Ok()) return check;
  check.baselineComplete = CheckComplete(check.baseline);
  check.verdict = ComparePair(*check.current.tree, *check.baseline.tree, iOptions);
  return check;
}
} // namespace workflow
} // namespace kexstats
