// The bounded Myers alignment: the forward greedy search keeps the furthest point of each
// diagonal for every number of edits, so that the edit script can be traced back.
#include "KEXStatsTreeAlignment.h"

#include <algorithm>
#include <cstddef>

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
    _Start.push_back(_Saved.size());
    _Saved.insert(_Saved.end(), iFrontier.begin() + (iOffset - iEdits), iFrontier.begin() + (iOffset + iEdits + 1));
  }
  // x on diagonal iDiagonal after iEdits edits.
  int At(int iEdits, int iDiagonal) const
  {
    return _Saved[_Start[static_cast<std::size_t>(iEdits)] + static_cast<std::size_t>(iDiagonal + iEdits)];
  }

private:
  std::vector<std::size_t> _Start;
  std::vector<int> _Saved;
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

// Appends the steps (given last first) as runs, each stretch between pairs as pairs first.
void AppendAsRuns(const std::vector<Step>& iStepsBackwards, std::vector<Run>& ioRuns)
{
  int currentOnly = 0;
  int baselineOnly = 0;
  auto flushStretch = [&] {
    const int paired = std::min(currentOnly, baselineOnly);
    AppendRun(ioRuns, Step::Pair, paired);
    AppendRun(ioRuns, Step::OnlyBaseline, baselineOnly - paired);
    AppendRun(ioRuns, Step::OnlyCurrent, currentOnly - paired);
    currentOnly = baselineOnly = 0;
  };
  for (auto step = iStepsBackwards.rbegin(); step != iStepsBackwards.rend(); ++step)
  {
    if (*step == Step::OnlyCurrent)
      ++currentOnly;
    else if (*step == Step::OnlyBaseline)
      ++baselineOnly;
    else
    {
      flushStretch();
      AppendRun(ioRuns, Step::Same, 1);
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

bool AlignLists(int iCurrentSize, int iBaselineSize, const std::function<bool(int, int)>& iEqual, long iMaxEdits,
                std::vector<Run>& ioRuns, long& ioComparisons)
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
        AppendAsRuns(steps, ioRuns);
        return true;
      }
    }
    trace.Save(frontier, offset, edits);
  }
  return false;
}
} // namespace internal
} // namespace kexstats
