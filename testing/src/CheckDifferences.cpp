// The baseline check's options as the difference engine takes them, and the pairing it used.
#include "CheckDifferences.h"

#include "KEXStatsTreeTextEscape.h"

#include <cmath>

namespace kexstats
{
namespace check
{
namespace
{
using KEXStatsTreeTextEscape::NumberForDisplay;

bool IsTolerance(double iValue)
{
  // NaN and both infinities fail the first test, so the comparison with zero sees ordinary numbers
  // only; zero itself passes.
  return std::isfinite(iValue) && iValue >= 0;
}
} // namespace

bool ToDiffOptions(const BaselineCheckOptions& iOptions, DiffOptions& oOptions, std::string& oError)
{
  // Checked before oOptions is touched: a refused tolerance leaves it as it came, while a refused
  // path further down leaves it half filled, so a caller may use it only after true.
  if (!IsTolerance(iOptions.absTolerance) || !IsTolerance(iOptions.relTolerance))
  {
    oError = "tolerances must be finite and not negative, not abs " + NumberForDisplay(iOptions.absTolerance) + ", rel " +
             NumberForDisplay(iOptions.relTolerance);
    return false;
  }
  // Starting from the defaults drops the ignored paths of an earlier call, since the loop below
  // only adds to them.
  oOptions = DiffOptions();
  oOptions.tolerance.absolute = iOptions.absTolerance;
  oOptions.tolerance.relative = iOptions.relTolerance;
  oOptions.maxDifferences = iOptions.maxListedDifferences;
  for (const std::string& path : iOptions.ignoredPaths)
  {
    std::string normalised;
    if (!NormalisePath(path, normalised))
    {
      oError = "an ignored path must be a position path such as / or /2/1, not '" + path + "'";
      return false;
    }
    // The normalised spelling goes in, not the one the caller gave.
    oOptions.ignoredPaths.insert(normalised);
  }
  return true;
}

std::string DescribePairing(const DiffResult& iResult)
{
  if (iResult.pairing == Pairing::Positional) return "children paired by position";
  std::string text = "children aligned on type and content";
  if (iResult.pairedByPosition.empty()) return text;
  text += "; too long or too different to align, paired by position:";
  for (const std::string& path : iResult.pairedByPosition) text += " " + path;
  return text;
}
} // namespace check
} // namespace kexstats
