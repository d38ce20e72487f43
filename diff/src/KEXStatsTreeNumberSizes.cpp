// How large number differences are: their relative size, the tolerance test, the decades that
// histograms count them in, and the order in which rankings list them.
#include "KEXStatsTreeDiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kexstats
{
namespace
{
// The lower bounds of decades 1 to 16, as the compiler rounds these literals: the doubles
// nearest to the powers of ten.
constexpr double kDecadeStarts[] = {1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
                                    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1, 1};
static_assert(sizeof kDecadeStarts / sizeof kDecadeStarts[0] == kDecadeCount - 2, "one start per finite decade but the first");

// A size for ordering: not a number above everything.
double OrderedSize(double iSize)
{
  return std::isnan(iSize) ? std::numeric_limits<double>::infinity() : iSize;
}

int CompareSizes(double iA, double iB)
{
  const double a = OrderedSize(iA), b = OrderedSize(iB);
  if (a == b) return std::isnan(iA) - std::isnan(iB);
  return a < b ? -1 : 1;
}
} // namespace

double RelativeDifference(double iCurrent, double iBaseline)
{
  if (iCurrent == iBaseline || (std::isnan(iCurrent) && std::isnan(iBaseline))) return 0;
  return std::fabs(iCurrent - iBaseline) / std::max(std::fabs(iCurrent), std::fabs(iBaseline));
}

std::uint64_t UlpDistance(double iFirst, double iSecond)
{
  // The bits of a double, as an unsigned number that grows with the value: negative values
  // below 2^63, counted down from it, positive ones above; 0 and -0 both at 2^63.
  const auto ordered = [](double iValue) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &iValue, sizeof bits);
    const std::uint64_t sign = std::uint64_t(1) << 63;
    return (bits & sign) ? sign - (bits & ~sign) : sign + bits;
  };
  const std::uint64_t first = ordered(iFirst);
  const std::uint64_t second = ordered(iSecond);
  return first > second ? first - second : second - first;
}

bool WithinTolerance(double iCurrent, double iBaseline, const NumberTolerance& iTolerance)
{
  if (RelativeDifference(iCurrent, iBaseline) == 0) return true; // the same number as the library compares them
  // Beyond the finite numbers nothing is near: |inf - x| <= rel * inf would hold for every x.
  if (!std::isfinite(iCurrent) || !std::isfinite(iBaseline)) return false;
  const double difference = std::fabs(iCurrent - iBaseline);
  const double magnitude = std::max(std::fabs(iCurrent), std::fabs(iBaseline));
  return difference <= iTolerance.absolute || difference <= iTolerance.relative * magnitude ||
         (iTolerance.ulps > 0 && UlpDistance(iCurrent, iBaseline) <= iTolerance.ulps);
}

int DecadeOf(double iRelativeDelta)
{
  if (std::isnan(iRelativeDelta)) return kDecadeCount - 1;
  const double* const end = std::end(kDecadeStarts);
  return static_cast<int>(std::upper_bound(std::begin(kDecadeStarts), end, iRelativeDelta) - std::begin(kDecadeStarts));
}

const char* DecadeRange(int iDecade)
{
  static const char* const kRanges[kDecadeCount] = {
    "1e-16 to 1e-15", "1e-15 to 1e-14", "1e-14 to 1e-13", "1e-13 to 1e-12", "1e-12 to 1e-11", "1e-11 to 1e-10",
    "1e-10 to 1e-9",  "1e-9 to 1e-8",   "1e-8 to 1e-7",   "1e-7 to 1e-6",   "1e-6 to 1e-5",   "1e-5 to 1e-4",
    "1e-4 to 1e-3",   "1e-3 to 1e-2",   "1e-2 to 1e-1",   "1e-1 to 1",      "1 to 2",         "not finite"};
  return iDecade >= 0 && iDecade < kDecadeCount ? kRanges[iDecade] : "";
}

int CompareSize(const Difference& iA, const Difference& iB)
{
  const int relative = CompareSizes(iA.relativeDelta, iB.relativeDelta);
  return relative != 0 ? relative : CompareSizes(iA.absoluteDelta, iB.absoluteDelta);
}

bool LargerChange(const Difference& iA, const Difference& iB)
{
  const int size = CompareSize(iA, iB);
  if (size != 0) return size > 0;
  if (iA.label != iB.label) return iA.label < iB.label;
  return iA.current.path < iB.current.path;
}
} // namespace kexstats
