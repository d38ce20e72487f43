// The full structural comparison of a current tree with a baseline tree: every difference, one
// line each, with its position path, the type names and both values.
#ifndef KEXSTATS_TOOL_TREE_DIFF_H
#define KEXSTATS_TOOL_TREE_DIFF_H

#include "KEXStatsTreeDataItem.h"

#include <ostream>
#include <set>
#include <string>

namespace kexstats
{
struct DiffOptions
{
  // Two d values match when equal (0 matches -0, not-a-number matches not-a-number), when
  // they differ by at most absTolerance, or by at most relTolerance times the larger magnitude.
  double absTolerance = 0;
  double relTolerance = 0;
  // Normalised paths ("/", "/2/1") whose subtrees are skipped on both sides.
  std::set<std::string> ignoredPaths;
  // At most this many lines are printed (0: no cap); the counts cover every difference.
  long maxLines = 0;
};

struct DiffCounts
{
  long typeMismatches = 0;
  long childCountMismatches = 0;
  long stringDifferences = 0;
  long numberDifferences = 0;
  long rootContentDifferences = 0;
  // Differences that the library's own check never looks at: the root's content, and anything
  // below an s, d or PickedObject item.
  long notCheckedByLibrary = 0;
  long linesNotShown = 0;
  std::set<std::string> ignoredPathsMet;

  long Total() const
  {
    return typeMismatches + childCountMismatches + stringDifferences + numberDifferences + rootContentDifferences;
  }
};

// Compares the two trees by position, as the library pairs children, and prints a line for
// each difference on ioOut; children that are on one side only are listed below the line of
// their parent's child-count mismatch.
DiffCounts DiffTrees(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline, const DiffOptions& iOptions,
                     std::ostream& ioOut);

// "/" or "/n/m..." with positions from 1, a trailing slash allowed; the normalised form.
// Throws UsageError for anything else.
std::string NormalisePath(const std::string& iPath);
} // namespace kexstats

#endif
