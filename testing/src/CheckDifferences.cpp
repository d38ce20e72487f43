// The differences of a baseline check as a person reads them: the engine's lines, with what
// let a difference through.
#include "CheckDifferences.h"

#include <cmath>
#include <cstdio>

namespace kexstats
{
namespace check
{
namespace
{
bool IsTolerance(double iValue)
{
  return std::isfinite(iValue) && iValue >= 0;
}
} // namespace

std::string NumberText(double iValue)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", iValue);
  return text;
}

bool ToDiffOptions(const BaselineCheckOptions& iOptions, DiffOptions& oOptions, std::string& oError)
{
  if (!IsTolerance(iOptions.absTolerance) || !IsTolerance(iOptions.relTolerance))
  {
    oError = "tolerances must be finite and not negative, not abs " + NumberText(iOptions.absTolerance) + ", rel " +
             NumberText(iOptions.relTolerance);
    return false;
  }
  oOptions = DiffOptions();
  oOptions.absoluteTolerance = iOptions.absTolerance;
  oOptions.relativeTolerance = iOptions.relTolerance;
  oOptions.deep = iOptions.deep;
  oOptions.maxDifferences = iOptions.maxListedDifferences;
  for (const std::string& path : iOptions.ignoredPaths)
  {
    std::string normalised;
    if (!NormalisePath(path, normalised))
    {
      oError = "an ignored path must be a position path such as / or /2/1, not '" + path + "'";
      return false;
    }
    oOptions.ignoredPaths.insert(normalised);
  }
  return true;
}

std::string DescribeCheckedDifference(const Difference& iDifference)
{
  switch (iDifference.allowedBy)
  {
  case Allowance::Tolerance: return DescribeDifference(iDifference) + " (within the tolerance)";
  case Allowance::IgnoredPath: return DescribeDifference(iDifference) + " (at an ignored path)";
  case Allowance::None: break;
  }
  return DescribeDifference(iDifference);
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
