// The differences of a baseline check as a person reads them.
#include "CheckDifferences.h"

#include <cmath>
#include <cstdio>

namespace kexstats
{
namespace check
{
namespace
{
std::string Number(double iValue)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", iValue);
  return text;
}

// Printable ASCII as it is, the rest escaped, in double quotes.
std::string Quoted(const std::string& iText)
{
  std::string quoted = "\"";
  for (unsigned char c : iText)
  {
    if (c == '"' || c == '\\')
      quoted += std::string("\\") + static_cast<char>(c);
    else if (c == '\n')
      quoted += "\\n";
    else if (c == '\t')
      quoted += "\\t";
    else if (c == '\r')
      quoted += "\\r";
    else if (c < 0x20 || c >= 0x7F)
    {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      quoted += escape;
    }
    else
      quoted += static_cast<char>(c);
  }
  return quoted + "\"";
}

std::string Side(const DiffSide& iSide)
{
  return iSide.type + " " + (iSide.type == "d" ? iSide.value : Quoted(iSide.value));
}

std::string Sides(const Difference& iDifference)
{
  return Side(iDifference.current) + " [current] vs " + Side(iDifference.baseline) + " [baseline]";
}

std::string OneSided(const DiffSide& iSide, long iItemsBelow)
{
  if (iItemsBelow == 0) return Side(iSide);
  return Side(iSide) + " (with " + std::to_string(iItemsBelow) + (iItemsBelow == 1 ? " item below)" : " items below)");
}

std::string What(const Difference& iDifference)
{
  switch (iDifference.kind)
  {
  case DifferenceKind::ChildCount:
    return std::to_string(iDifference.current.childCount) + " [current] vs " + std::to_string(iDifference.baseline.childCount) +
           " [baseline] children of " + Side(iDifference.current);
  case DifferenceKind::Number:
    return Sides(iDifference) + ", abs diff " + Number(iDifference.absoluteDelta) + ", rel diff " +
           Number(iDifference.relativeDelta);
  case DifferenceKind::Content:
    return Quoted(iDifference.current.value) + " [current] vs " + Quoted(iDifference.baseline.value) + " [baseline]";
  case DifferenceKind::OnlyInCurrent:
    return OneSided(iDifference.current, iDifference.itemsBelow);
  case DifferenceKind::OnlyInBaseline:
    return OneSided(iDifference.baseline, iDifference.itemsBelow);
  case DifferenceKind::Type:
  case DifferenceKind::String:
    break;
  }
  return Sides(iDifference);
}

const char* Note(const Difference& iDifference)
{
  if (iDifference.allowedBy == Allowance::Tolerance) return " (within the tolerance)";
  if (iDifference.allowedBy == Allowance::IgnoredPath) return " (at an ignored path)";
  if (iDifference.view == LibraryView::BelowTypedItem) return " (below a typed item: not compared by the library's check)";
  if (iDifference.view == LibraryView::ContentIgnored) return " (not compared by the library's check)";
  return "";
}

bool IsTolerance(double iValue)
{
  return std::isfinite(iValue) && iValue >= 0;
}
} // namespace

bool ToDiffOptions(const BaselineCheckOptions& iOptions, DiffOptions& oOptions, std::string& oError)
{
  if (!IsTolerance(iOptions.absTolerance) || !IsTolerance(iOptions.relTolerance))
  {
    oError = "tolerances must be finite and not negative, not abs " + Number(iOptions.absTolerance) + ", rel " +
             Number(iOptions.relTolerance);
    return false;
  }
  oOptions = DiffOptions();
  oOptions.absoluteTolerance = iOptions.absTolerance;
  oOptions.relativeTolerance = iOptions.relTolerance;
  oOptions.deep = iOptions.deep;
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

std::string DescribeDifference(const Difference& iDifference)
{
  return LabelledPath(iDifference) + " " + KindName(iDifference.kind) + ": " + What(iDifference) + Note(iDifference);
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
