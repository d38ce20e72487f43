// The check of a current tree against its baseline, the one verdict that the testing companion
// and every command of the tool give: the library's IsSameAs, called through the current root's
// own virtual function, with the difference engine's list of what differs.
#ifndef KEXSTATS_WORKFLOW_PAIR_CHECK_H
#define KEXSTATS_WORKFLOW_PAIR_CHECK_H

#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeOutcome.h"
#include "KEXStatsTreeStatsFile.h"

#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
struct PairVerdict
{
  // What iCurrent.IsSameAs(iBaseline) gave, and the report lines it printed (raw).
  bool libraryPassed = false;
  std::vector<std::string> libraryLines;
  // The engine's differences under the options.
  DiffResult differences;
  // The verdict: the library's when no option is in use (see OptionsInUse), else the engine's
  // verdict under the options.
  bool passed = false;
};

// True when iOptions may decide otherwise than the library's check: a tolerance, an ignored
// path, or deep mode.
bool OptionsInUse(const DiffOptions& iOptions);

// Compares the two trees once with the library's check and once with the engine. Takes
// std::cout while IsSameAs runs (see CaptureReportLines).
PairVerdict ComparePair(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const DiffOptions& iOptions);

// A bound on how far numbers may move, as accept --max-rel and --max-abs give it: a number
// difference lies within it when it is within either size (see WithinTolerance). A bound of
// 0 holds no difference at all.
struct NumberBound
{
  bool given = false;
  double relative = 0;
  double absolute = 0;
};

// The differences of a pair that lie beyond iBound: those that count under iOptions (the rules
// in force) and are not numbers within the bound, as the engine finds them with the bound as
// one more tolerance, so that a number within the options' tolerance or the bound is let
// through. Total() is 0 when every difference that counts is a number within the bound.
DiffResult BeyondBound(KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline, const DiffOptions& iOptions,
                       const NumberBound& iBound);

// Two stats files compared: each read once, its tree made of those bytes, each judged complete
// on the same bytes, and the verdict of ComparePair.
struct PairCheck
{
  StatsFile current;
  StatsFile baseline;
  // How reading each went; the baseline is not read when the current file fails.
  Outcome currentRead;
  Outcome baselineRead;
  // Whether each file that read is complete (see CheckComplete).
  Outcome currentComplete;
  Outcome baselineComplete;
  // Set when both read.
  PairVerdict verdict;

  bool BothRead() const { return currentRead.Ok() && baselineRead.Ok(); }
};

// Checks the current file at iCurrentPath against the baseline at iBaselinePath. A missing
// baseline is baselineRead of kind Missing.
PairCheck CheckPair(const std::string& iCurrentPath, const std::string& iBaselinePath, const DiffOptions& iOptions);
} // namespace workflow
} // namespace kexstats

#endif
