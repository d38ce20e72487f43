// Sequence alignment of two lists for the difference engine: a bounded Myers (O(ND)) diff
// whose edit script comes back as runs of pairs and one-sided items.
#ifndef KEXSTATS_DIFF_ALIGNMENT_H
#define KEXSTATS_DIFF_ALIGNMENT_H

#include <functional>
#include <vector>

namespace kexstats
{
namespace internal
{
enum class Step
{
  Same,         // one item of each list, paired, known to be equal
  Pair,         // one item of each list, paired, not known to be equal
  OnlyCurrent,  // an item of the first (current) list only
  OnlyBaseline  // an item of the second (baseline) list only
};

struct Run
{
  Step step;
  int count;
};

// Appends to ioRuns an alignment of lists of iCurrentSize and iBaselineSize items whose items
// are equal when iEqual(i, j) (0-based) holds, with at most iMaxEdits insertions and removals.
// Equal items are paired as Same; in every stretch between them, items of the same type
// (iSimilar) are paired along a longest common subsequence (in order when the stretch is very
// long), and the rest of each gap is paired in order, then one-sided. Returns false, leaving
// ioRuns as it was, when more edits would be needed; ioComparisons grows by the comparisons
// of iEqual made.
bool AlignLists(int iCurrentSize, int iBaselineSize, const std::function<bool(int, int)>& iEqual,
                const std::function<bool(int, int)>& iSimilar, long iMaxEdits, std::vector<Run>& ioRuns, long& ioComparisons);

// Appends one run, merged with the last when it has the same step.
void AppendRun(std::vector<Run>& ioRuns, Step iStep, int iCount);

// Appends iCurrentOnly and iBaselineOnly items as pairs in order, then the rest one-sided.
void AppendInOrder(int iCurrentOnly, int iBaselineOnly, std::vector<Run>& ioRuns);
} // namespace internal
} // namespace kexstats

#endif
