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

// The lines below print what "kexstats diff" prints for a difference, so the two read alike.
std::string Displayed(const DiffSide& iSide)
{
  return iSide.type == "d" ? iSide.value : Quoted(iSide.value);
}

std::string Describe(const DiffSide& iSide)
{
  return iSide.type + " " + Displayed(iSide);
}

std::string BothSides(const Difference& iDifference)
{
  return Describe(iDifference.current) + " [current] vs " + Describe(iDifference.baseline) + " [baseline]";
}

std::string OneSided(const char* iWhere, const DiffSide& iSide, long iItemsBelow)
{
  std::string text = std::string("only in ") + iWhere + ": " + Describe(iSide);
  if (iItemsBelow > 0) text += " (with " + std::to_string(iItemsBelow) + (iItemsBelow == 1 ? " item below)" : " items below)");
  return text;
}

std::string What(const Difference& iDifference)
{
  const DiffSide& current = iDifference.current;
  const DiffSide& baseline = iDifference.baseline;
  switch (iDifference.kind)
  {
  case DifferenceKind::Type: return "type: " + BothSides(iDifference);
  case DifferenceKind::ChildCount:
    return "children: " + std::to_string(current.childCount) + " [current] vs " + std::to_string(baseline.childCount) +
           " [baseline] of " + Describe(current);
  case DifferenceKind::String: return "string: " + BothSides(iDifference);
  case DifferenceKind::Number:
    return "number: " + BothSides(iDifference) + ", abs diff " + Number(iDifference.absoluteDelta) + ", rel diff " +
           Number(iDifference.relativeDelta);
  case DifferenceKind::Content:
    if (current.type == "__RootOfDataTree__")
      return "root content: " + Displayed(current) + " [current] vs " + Displayed(baseline) + " [baseline]";
    return "content: " + BothSides(iDifference);
  case DifferenceKind::OnlyInCurrent: return OneSided("current", current, iDifference.itemsBelow);
  case DifferenceKind::OnlyInBaseline: return OneSided("baseline", baseline, iDifference.itemsBelow);
  }
  return "";
}

// Why a difference does not count, or why the library's check does not see it. Items on one
// side only below a child-count mismatch need no note: the mismatch's own line is above them.
std::string Note(const Difference& iDifference)
{
  if (iDifference.allowedBy == Allowance::Tolerance) return " (within the tolerance)";
  if (iDifference.allowedBy == Allowance::IgnoredPath) return " (at an ignored path)";
  const bool oneSided = iDifference.kind == DifferenceKind::OnlyInCurrent || iDifference.kind == DifferenceKind::OnlyInBaseline;
  switch (iDifference.view)
  {
  case LibraryView::Compared: return "";
  case LibraryView::BelowTypedItem: return " (below a typed item: not compared by the library's check)";
  case LibraryView::ContentIgnored: return " (not compared by the library's check)";
  case LibraryView::BelowMismatch: return oneSided ? "" : " (below a mismatch: not compared by the library's check)";
  }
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
  return LabelledPath(iDifference, Quoted) + " " + What(iDifference) + Note(iDifference);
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
