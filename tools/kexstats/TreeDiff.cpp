// The difference report of "kexstats diff". The walk pairs children by position, like the
// library's check, but goes on below every pair and below typed items, and uses an explicit
// stack rather than recursion.
#include "TreeDiff.h"

#include "CommandLine.h"
#include "KEXStatsTreeDataItem_d.h"
#include "Outline.h"
#include "TreeAccess.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kexstats
{
namespace
{
// Walks two trees together and writes a line for each place where they part, while a set of
// counters records the same findings. DiffTrees makes one DiffReport per comparison; its Run takes
// pairs from a stack, and ComparePair decides whether the children of a pair are queued as well.
// Counters are raised before the print cap is applied in Line, so they stay complete when lines
// are dropped. NormalisePath stands apart from the walk: it brings a path to the one spelling that
// the ignored-path lookup, a plain string match, can find.
const char* const kNotCheckedNote = " (below a typed item: not compared by the library's check)";

// Two items at the same position, waiting to be compared. The pointers own nothing, so both trees
// must stay alive and unchanged until the walk ends.
struct PendingPair
{
  KEXStatsTreeDataItem* current;
  KEXStatsTreeDataItem* baseline;
  std::string path;
  // True for items underneath a typed item, not for the typed item itself; once true it is handed
  // down to the whole subtree.
  bool belowTypedItem;
};

std::string FormatNumber(double iValue)
{
  // The longest text this format gives, such as -1.23457e+308 with 13 characters, fits with its
  // terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", iValue);
  return buffer;
}

std::string Describe(KEXStatsTreeDataItem& iItem)
{
  return DisplayTypeName(iItem) + ' ' + DisplayContent(iItem);
}

bool NumbersMatch(double iCurrent, double iBaseline, const DiffOptions& iOptions)
{
  // Equality comes first because two infinities of the same sign have a NaN difference, which no
  // tolerance accepts. NaN equals nothing, not even itself, so a pair of them needs its own test.
  if (iCurrent == iBaseline || (std::isnan(iCurrent) && std::isnan(iBaseline))) return true;
  const double difference = std::fabs(iCurrent - iBaseline);
  const double magnitude = std::max(std::fabs(iCurrent), std::fabs(iBaseline));
  // Either tolerance is enough: 100 against 101 with relTolerance 0.01 allows 1.01, so the
  // difference of 1 matches. A NaN against a number makes both tests false, so such a pair differs
  // whatever the tolerances.
  return difference <= iOptions.absTolerance || difference <= iOptions.relTolerance * magnitude;
}

int CountItemsBelow(KEXStatsTreeDataItem& iItem)
{
  int count = 0;
  std::vector<KEXStatsTreeDataItem*> stack{&iItem};
  while (!stack.empty())
  {
    KEXStatsTreeDataItem* item = stack.back();
    stack.pop_back();
    // Counting happens as children are pushed, so iItem itself is left out: an item with two
    // children, one of which has a child of its own, gives 3.
    for (int i = 1; i <= ChildCount(*item); ++i, ++count) stack.push_back(&ChildAt(*item, i));
  }
  return count;
}

class DiffReport
{
public:
  // Keeps references to both arguments, which must therefore outlive the report.
  DiffReport(const DiffOptions& iOptions, std::ostream& ioOut) : _Options(iOptions), _Out(ioOut) {}

  void Run(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline)
  {
    std::vector<PendingPair> stack{{&iCurrent, &iBaseline, "/", false}};
    while (!stack.empty())
    {
      // A copy, not a reference: the pop destroys the stack's element, and the pushes below may
      // move the rest.
      const PendingPair pair = stack.back();
      stack.pop_back();
      // Tested before anything is compared, so an ignored path silences the pair and its whole
      // subtree; ignoring "/" skips everything.
      if (_Options.ignoredPaths.count(pair.path))
      {
        _Counts.ignoredPathsMet.insert(pair.path);
        continue;
      }
      if (!ComparePair(pair)) continue;
      const bool childrenBelowTyped = pair.belowTypedItem || IsTypedItem(*pair.current);
      const int common = std::min(ChildCount(*pair.current), ChildCount(*pair.baseline));
      // Pushed last to first so that child 1 is popped first, and its subtree is finished before
      // child 2 is reached. Children beyond the common count were already listed by
      // CompareChildCounts.
      for (int i = common; i >= 1; --i)
        stack.push_back({&ChildAt(*pair.current, i), &ChildAt(*pair.baseline, i), ChildPath(pair.path, i), childrenBelowTyped});
    }
  }

  const DiffCounts& Counts() const { return _Counts; }

private:
  // Reports the differences of the pair itself; false when its children are not to be paired.
  bool ComparePair(const PendingPair& iPair)
  {
    KEXStatsTreeDataItem& current = *iPair.current;
    KEXStatsTreeDataItem& baseline = *iPair.baseline;
    // A type mismatch ends the comparison of this subtree: it gives one line, and neither values
    // nor children are looked at.
    if (TypeNameOf(current) != TypeNameOf(baseline))
    {
      Difference(iPair, _Counts.typeMismatches, "type: " + Describe(current) + " [current] vs " + Describe(baseline) + " [baseline]");
      return false;
    }
    CompareValues(iPair);
    CompareChildCounts(iPair);
    return true;
  }

  void CompareValues(const PendingPair& iPair)
  {
    KEXStatsTreeDataItem& current = *iPair.current;
    KEXStatsTreeDataItem& baseline = *iPair.baseline;
    double currentValue = 0;
    double baselineValue = 0;
    // Numbers are compared as values rather than text, so a pair within tolerance returns here
    // without its content being compared.
    if (KEXStatsTreeDataItem_d::GetDoubleValue(current, currentValue) && KEXStatsTreeDataItem_d::GetDoubleValue(baseline, baselineValue))
    {
      if (NumbersMatch(currentValue, baselineValue, _Options)) return;
      const double difference = std::fabs(currentValue - baselineValue);
      // Finite values that get here are unequal, so at least one is nonzero and so is the divisor:
      // 1 against 1.1 gives 0.1 / 1.1, shown as 0.0909091.
      const double relative = difference / std::max(std::fabs(currentValue), std::fabs(baselineValue));
      Difference(iPair, _Counts.numberDifferences,
                 "number: " + Describe(current) + " [current] vs " + Describe(baseline) + " [baseline], abs diff " +
                   FormatNumber(difference) + ", rel diff " + FormatNumber(relative));
      return;
    }
    if (ContentOf(current) == ContentOf(baseline)) return;
    if (!IsTypedItem(current))
    {
      // Counted here rather than through Difference, which raises notCheckedByLibrary only for
      // pairs below a typed item.
      ++_Counts.notCheckedByLibrary;
      Line(iPair.path + " root content: " + DisplayContent(current) + " [current] vs " + DisplayContent(baseline) +
           " [baseline] (not compared by the library's check)");
      ++_Counts.rootContentDifferences;
      return;
    }
    Difference(iPair, _Counts.stringDifferences, "string: " + Describe(current) + " [current] vs " + Describe(baseline) + " [baseline]");
  }

  void CompareChildCounts(const PendingPair& iPair)
  {
    KEXStatsTreeDataItem& current = *iPair.current;
    KEXStatsTreeDataItem& baseline = *iPair.baseline;
    const int currentCount = ChildCount(current);
    const int baselineCount = ChildCount(baseline);
    if (currentCount == baselineCount) return;
    // A typed item's children already lie below it, so a differing count is marked as not compared
    // by the library even when the item itself is not below another typed item.
    const bool childrenBelowTyped = iPair.belowTypedItem || IsTypedItem(current);
    Difference({iPair.current, iPair.baseline, iPair.path, childrenBelowTyped}, _Counts.childCountMismatches,
               "children: " + std::to_string(currentCount) + " [current] vs " + std::to_string(baselineCount) + " [baseline] of " +
                 Describe(current));
    const bool currentHasMore = currentCount > baselineCount;
    KEXStatsTreeDataItem& longer = currentHasMore ? current : baseline;
    // Starts just after the last paired child: with 3 children against 5, positions 4 and 5 are
    // listed. These lines raise no difference counter, since the parent's count mismatch stands
    // for them.
    for (int i = std::min(currentCount, baselineCount) + 1; i <= ChildCount(longer); ++i)
      ListOneSidedChild(ChildPath(iPair.path, i), ChildAt(longer, i), currentHasMore ? "current" : "baseline");
  }

  void ListOneSidedChild(const std::string& iPath, KEXStatsTreeDataItem& iChild, const char* iSide)
  {
    // One-sided children never enter the walk's stack, so ignored paths have to be tested here
    // too. The parent's count mismatch is still reported.
    if (_Options.ignoredPaths.count(iPath))
    {
      _Counts.ignoredPathsMet.insert(iPath);
      return;
    }
    const int below = CountItemsBelow(iChild);
    Line(iPath + " only in " + iSide + ": " + Describe(iChild) +
         (below > 0 ? " (with " + std::to_string(below) + (below == 1 ? " item below)" : " items below)") : ""));
  }

  void Difference(const PendingPair& iPair, long& ioCounter, const std::string& iWhat)
  {
    // ioCounter is one of the fields of _Counts, chosen by the caller for the kind of difference.
    ++ioCounter;
    if (iPair.belowTypedItem) ++_Counts.notCheckedByLibrary;
    Line(iPair.path + ' ' + iWhat + (iPair.belowTypedItem ? kNotCheckedNote : ""));
  }

  void Line(const std::string& iText)
  {
    // The cap covers every kind of line, one-sided children included: with maxLines 2 and five
    // lines, two are printed and linesNotShown ends at 3.
    if (_Options.maxLines > 0 && _LinesShown >= _Options.maxLines)
    {
      ++_Counts.linesNotShown;
      return;
    }
    ++_LinesShown;
    _Out << iText << '\n';
  }

  const DiffOptions& _Options;
  std::ostream& _Out;
  DiffCounts _Counts;
  long _LinesShown = 0;
};
} // namespace

DiffCounts DiffTrees(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline, const DiffOptions& iOptions,
                     std::ostream& ioOut)
{
  DiffReport report(iOptions, ioOut);
  report.Run(iCurrent, iBaseline);
  return report.Counts();
}

std::string NormalisePath(const std::string& iPath)
{
  if (iPath.empty() || iPath[0] != '/') throw UsageError("--ignore needs a path such as / or /2/1, not '" + iPath + "'");
  std::string normalised;
  std::size_t at = 1;
  while (at < iPath.size())
  {
    // The search gives npos when no slash is left, and the minimum turns that into the end of the
    // path, so the last step needs no slash after it.
    const std::size_t slash = std::min(iPath.find('/', at), iPath.size());
    const std::string step = iPath.substr(at, slash - at);
    char* end = nullptr;
    const long position = std::strtol(step.c_str(), &end, 10);
    // strtol by itself would accept leading blanks and a sign, so the first character must be a
    // digit; the test of *end rejects a tail as in "2x". An empty step, as in "//", is refused
    // before step[0] is read.
    if (step.empty() || !std::isdigit(static_cast<unsigned char>(step[0])) || *end != '\0' || position < 1)
      throw UsageError("--ignore needs a path of positions from 1 such as /2/1, not '" + iPath + "'");
    // Written back from the number, which drops leading zeros: "/02/1/" becomes "/2/1".
    normalised += "/" + std::to_string(position);
    at = slash + 1;
  }
  // Only "/" itself leaves the loop with nothing collected.
  return normalised.empty() ? "/" : normalised;
}
} // namespace kexstats
