// Lines of the difference report. Contents other than numbers are quoted and escaped, so
// every byte of a stats file shows as itself.
#include "DiffReport.h"

#include "TextEscape.h"

#include <cstdio>
#include <string>

namespace kexstats
{
namespace
{
// Turns a finished comparison into text: a line for each kept difference that no allowance covers,
// a count of the lines held back, and a closing summary. PrintDiffReport drives it: What words a
// line by its kind, with Describe and Displayed rendering the two sides, and Note adds how the
// library's check sees it. SummaryLine then joins the total with Counts and PairingNote. No trees
// are compared here; the figures come ready-made in the DiffResult.
std::string FormatNumber(double iValue)
{
  // Six significant digits: 1234567 becomes 1.23457e+06. Even with a sign and a three-digit
  // exponent the text stays well below 32 characters.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", iValue);
  return buffer;
}

// The text of a d item is shown unquoted, which tells the number 5 from the string "5".
std::string Displayed(const DiffSide& iSide)
{
  return iSide.type == "d" ? iSide.value : QuoteForDisplay(iSide.value);
}

std::string Describe(const DiffSide& iSide)
{
  return iSide.type + ' ' + Displayed(iSide);
}

std::string BothSides(const Difference& iDifference)
{
  return Describe(iDifference.current) + " [current] vs " + Describe(iDifference.baseline) + " [baseline]";
}

// Why the library's check does not see a difference. Items on one side only below a
// child-count mismatch need no note: the mismatch's own line stands just above them.
std::string Note(const Difference& iDifference)
{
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

// Gives, for instance, `only in current: d 3 (with 2 items below)`; with nothing below, the
// bracket is left out.
std::string OneSided(const char* iWhere, const DiffSide& iSide, long iItemsBelow)
{
  std::string text = std::string("only in ") + iWhere + ": " + Describe(iSide);
  if (iItemsBelow > 0) text += " (with " + std::to_string(iItemsBelow) + (iItemsBelow == 1 ? " item below)" : " items below)");
  return text;
}

// What the line says after the path.
std::string What(const Difference& iDifference)
{
  const DiffSide& current = iDifference.current;
  const DiffSide& baseline = iDifference.baseline;
  switch (iDifference.kind)
  {
  case DifferenceKind::Type: return "type: " + BothSides(iDifference);
  case DifferenceKind::ChildCount:
    // The item is described once, from its current side, because the line is about the two counts.
    return "children: " + std::to_string(current.childCount) + " [current] vs " + std::to_string(baseline.childCount) +
           " [baseline] of " + Describe(current);
  case DifferenceKind::String: return "string: " + BothSides(iDifference);
  case DifferenceKind::Number:
    // The sides keep their own number text; just the two deltas are rounded by FormatNumber.
    return "number: " + BothSides(iDifference) + ", abs diff " + FormatNumber(iDifference.absoluteDelta) + ", rel diff " +
           FormatNumber(iDifference.relativeDelta);
  case DifferenceKind::Content:
    // The root's content is shown without its type name, which "root content" already conveys.
    if (current.type == "__RootOfDataTree__")
      return "root content: " + Displayed(current) + " [current] vs " + Displayed(baseline) + " [baseline]";
    return "content: " + BothSides(iDifference);
  case DifferenceKind::OnlyInCurrent: return OneSided("current", current, iDifference.itemsBelow);
  case DifferenceKind::OnlyInBaseline: return OneSided("baseline", baseline, iDifference.itemsBelow);
  }
  return "";
}

// The kinds found, e.g. "1 type, 2 number".
std::string Counts(const DiffResult& iResult)
{
  std::string counts;
  // The loop index serves both as index into countByKind and as enumerator, so the kinds must be
  // numbered from 0 without gaps.
  for (int kind = 0; kind < kDifferenceKindCount; ++kind)
    if (iResult.countByKind[kind] > 0)
      counts += (counts.empty() ? "" : ", ") + std::to_string(iResult.countByKind[kind]) + ' ' +
                KindName(static_cast<DifferenceKind>(kind));
  return counts;
}

std::string PairingNote(const DiffResult& iResult)
{
  if (iResult.pairing == Pairing::Positional) return "; children paired by position";
  if (iResult.pairedByPosition.empty()) return "; children aligned";
  // Names at most three of the lists: five entries a to e give "5 list(s) ... (a, b, c, ...)".
  std::string note = "; children aligned, by position in " + std::to_string(iResult.pairedByPosition.size()) +
                     " list(s) too long or too different to align (";
  for (std::size_t i = 0; i < iResult.pairedByPosition.size() && i < 3; ++i) note += (i ? ", " : "") + iResult.pairedByPosition[i];
  return note + (iResult.pairedByPosition.size() > 3 ? ", ...)" : ")");
}

std::string SummaryLine(const DiffResult& iResult)
{
  const long total = iResult.Total();
  std::string summary = "kexstats diff: ";
  // The pairing note and the library's share appear only when there are differences; the ignored
  // subtrees below are reported either way.
  if (total == 0)
    summary += "no differences";
  else
    summary += std::to_string(total) + (total == 1 ? " difference (" : " differences (") + Counts(iResult) + "); " +
               std::to_string(iResult.notCheckedByLibrary) + " not compared by the library's check" + PairingNote(iResult);
  if (!iResult.ignoredPathsMet.empty()) summary += "; " + std::to_string(iResult.ignoredPathsMet.size()) + " subtree(s) ignored";
  return summary;
}
} // namespace

void PrintDiffReport(const DiffResult& iResult, std::ostream& ioOut)
{
  long shown = 0;
  for (const Difference& difference : iResult.differences)
  {
    // Allowed differences print no line and are not counted as shown.
    if (difference.allowedBy != Allowance::None) continue;
    ++shown;
    ioOut << LabelledPath(difference, QuoteForDisplay) << ' ' << What(difference) << Note(difference) << '\n';
  }
  // With a total of 120 and 100 lines printed, this reports 20 more. The subtraction relies on
  // Total() leaving out allowed differences as the loop does.
  if (shown < iResult.Total()) ioOut << "... " << iResult.Total() - shown << " more line(s) not shown (--max)\n";
  ioOut << SummaryLine(iResult) << '\n';
}
} // namespace kexstats
