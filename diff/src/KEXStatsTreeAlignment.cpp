// The bounded Myers alignment: the forward greedy search keeps the furthest point of each
// diagonal for every number of edits, so that the edit script can be traced back.
#include "KEXStatsTreeAlignment.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace kexstats
{
namespace internal
{
namespace
{
// The furthest x reached on each diagonal k (from -d to d) after d edits, for every d so far.
class Trace
{
public:
  void Save(const std::vector<int>& iFrontier, int iOffset, int iEdits)
  {
    mStart.push_back(mSaved.size());
    mSaved.insert(mSaved.end(), iFrontier.begin() + (iOffset - iEdits), iFrontier.begin() + (iOffset + iEdits + 1));
  }
  // x on diagonal iDiagonal after iEdits edits.
  int At(int iEdits, int iDiagonal) const
  {
    return mSaved[mStart[static_cast<std::size_t>(iEdits)] + static_cast<std::size_t>(iDiagonal + iEdits)];
  }

private:
  std::vector<std::size_t> mStart;
  std::vector<int> mSaved;
};

// Whether the step into diagonal iDiagonal after iEdits edits comes from diagonal + 1 (an item
// of the baseline only) rather than diagonal - 1 (an item of the current list only).
bool ComesDown(int iDiagonal, int iEdits, int iFromAbove, int iFromBelow)
{
  return iDiagonal == -iEdits || (iDiagonal != iEdits && iFromBelow < iFromAbove);
}

// Turns the traced path into steps, last step first, then into runs in order.
void TraceBack(const Trace& iTrace, int iEdits, int iCurrentSize, int iBaselineSize, std::vector<Step>& oSteps)
{
  int x = iCurrentSize;
  int y = iBaselineSize;
  for (int edits = iEdits; edits > 0; --edits)
  {
    const int diagonal = x - y;
    const bool down = ComesDown(diagonal, edits, edits - 1 >= std::abs(diagonal + 1) ? iTrace.At(edits - 1, diagonal + 1) : -1,
                                edits - 1 >= std::abs(diagonal - 1) ? iTrace.At(edits - 1, diagonal - 1) : -1);
    const int previousDiagonal = down ? diagonal + 1 : diagonal - 1;
    const int previousX = iTrace.At(edits - 1, previousDiagonal);
    const int previousY = previousX - previousDiagonal;
    const int snakeStartX = down ? previousX : previousX + 1;
    for (; x > snakeStartX; --x, --y) oSteps.push_back(Step::Same);
    oSteps.push_back(down ? Step::OnlyBaseline : Step::OnlyCurrent);
    x = previousX;
    y = previousY;
  }
  for (; x > 0; --x, --y) oSteps.push_back(Step::Same);
}

// Stretches of at most this many cells get their pairs by type; longer ones pair in order.
constexpr long kMaxStretchCells = 1L << 16;

// Appends a stretch of unequal items, the current ones from iCurrentFirst and the baseline
// ones from iBaselineFirst: items of the same type (iSimilar) are paired along a longest common
// subsequence, and the gaps between those pairs are paired in order. So an inserted item next to
// a changed one shows as an insertion and a change, not as two mismatched pairs.
void AppendStretch(int iCurrentFirst, int iCurrentCount, int iBaselineFirst, int iBaselineCount,
                   const std::function<bool(int, int)>& iSimilar, std::vector<Run>& ioRuns)
{
  if (iCurrentCount == 0 || iBaselineCount == 0 || static_cast<long>(iCurrentCount) * iBaselineCount > kMaxStretchCells)
  {
    AppendInOrder(iCurrentCount, iBaselineCount, ioRuns);
    return;
  }
  // common[i][j]: the length of the longest common subsequence of the items from i and from j.
  const std::size_t width = static_cast<std::size_t>(iBaselineCount) + 1;
  std::vector<int> common((static_cast<std::size_t>(iCurrentCount) + 1) * width, 0);
  auto at = [&](int i, int j) -> int& { return common[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)]; };
  for (int i = iCurrentCount - 1; i >= 0; --i)
    for (int j = iBaselineCount - 1; j >= 0; --j)
      at(i, j) = iSimilar(iCurrentFirst + i, iBaselineFirst + j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  int i = 0;
  int j = 0;
  int gapCurrent = 0;
  int gapBaseline = 0;
  while (i < iCurrentCount || j < iBaselineCount)
  {
    if (i < iCurrentCount && j < iBaselineCount && iSimilar(iCurrentFirst + i, iBaselineFirst + j) && at(i, j) == at(i + 1, j + 1) + 1)
    {
      AppendInOrder(gapCurrent, gapBaseline, ioRuns);
      gapCurrent = gapBaseline = 0;
      AppendRun(ioRuns, Step::Pair, 1);
      ++i, ++j;
    }
    else if (j < iBaselineCount && (i == iCurrentCount || at(i, j + 1) >= at(i + 1, j)))
      ++gapBaseline, ++j;
    else
      ++gapCurrent, ++i;
  }
  AppendInOrder(gapCurrent, gapBaseline, ioRuns);
}

// Appends the steps (given last first) as runs, each stretch between equal items paired by
// AppendStretch.
void AppendAsRuns(const std::vector<Step>& iStepsBackwards, const std::function<bool(int, int)>& iSimilar,
                  std::vector<Run>& ioRuns)
{
  int x = 0;
  int y = 0;
  int currentOnly = 0;
  int baselineOnly = 0;
  auto flushStretch = [&] {
    AppendStretch(x - currentOnly, currentOnly, y - baselineOnly, baselineOnly, iSimilar, ioRuns);
    currentOnly = baselineOnly = 0;
  };
  for (auto step = iStepsBackwards.rbegin(); step != iStepsBackwards.rend(); ++step)
  {
    if (*step == Step::OnlyCurrent)
      ++currentOnly, ++x;
    else if (*step == Step::OnlyBaseline)
      ++baselineOnly, ++y;
    else
    {
      flushStretch();
      AppendRun(ioRuns, Step::Same, 1);
      ++x, ++y;
    }
  }
  flushStretch();
}
} // namespace

void AppendRun(std::vector<Run>& ioRuns, Step iStep, int iCount)
{
  if (iCount <= 0) return;
  if (!ioRuns.empty() && ioRuns.back().step == iStep)
    ioRuns.back().count += iCount;
  else
    ioRuns.push_back({iStep, iCount});
}

void AppendInOrder(int iCurrentOnly, int iBaselineOnly, std::vector<Run>& ioRuns)
{
  const int paired = std::min(iCurrentOnly, iBaselineOnly);
  AppendRun(ioRuns, Step::Pair, paired);
  AppendRun(ioRuns, Step::OnlyBaseline, iBaselineOnly - paired);
  AppendRun(ioRuns, Step::OnlyCurrent, iCurrentOnly - paired);
}

bool AlignLists(int iCurrentSize, int iBaselineSize, const std::function<bool(int, int)>& iEqual,
                const std::function<bool(int, int)>& iSimilar, long iMaxEdits, std::vector<Run>& ioRuns, long& ioComparisons)
{
  const int maxEdits = static_cast<int>(std::min<long>(iMaxEdits, static_cast<long>(iCurrentSize) + iBaselineSize));
  const int offset = maxEdits + 1;
  std::vector<int> frontier(static_cast<std::size_t>(2 * maxEdits + 3), 0);
  Trace trace;
  for (int edits = 0; edits <= maxEdits; ++edits)
  {
    for (int diagonal = -edits; diagonal <= edits; diagonal += 2)
    {
      const int fromAbove = frontier[static_cast<std::size_t>(offset + diagonal + 1)];
      const int fromBelow = frontier[static_cast<std::size_t>(offset + diagonal - 1)];
      int x = ComesDown(diagonal, edits, fromAbove, fromBelow) ? fromAbove : fromBelow + 1;
      int y = x - diagonal;
      while (x < iCurrentSize && y < iBaselineSize && (++ioComparisons, iEqual(x, y))) ++x, ++y;
      frontier[static_cast<std::size_t>(offset + diagonal)] = x;
      if (x >= iCurrentSize && y >= iBaselineSize)
      {
        trace.Save(frontier, offset, edits);
        std::vector<Step> steps;
        TraceBack(trace, edits, iCurrentSize, iBaselineSize, steps);
        AppendAsRuns(steps, iSimilar, ioRuns);
        return true;
      }
    }
    trace.Save(frontier, offset, edits);
  }
  return false;
}
} // namespace internal
} // namespace kexstats
