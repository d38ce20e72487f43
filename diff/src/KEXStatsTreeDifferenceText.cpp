// Differences as lines for people. Everything that comes from a tree is escaped, so every
// byte of a stats file shows as itself and none reaches a terminal raw.
#include "KEXStatsTreeDiff.h"

#include "KEXStatsTreeTextEscape.h"

namespace kexstats
{
namespace
{
using KEXStatsTreeTextEscape::EscapeForDisplay;
using KEXStatsTreeTextEscape::NumberForDisplay;
using KEXStatsTreeTextEscape::NumberTextForDisplay;
using KEXStatsTreeTextEscape::QuoteForDisplay;
using KEXStatsTreeTextEscape::TypeNameForDisplay;

// The type picks the form: a value of type "d" goes through the number formatter, while a value of
// any other type is quoted. The test is on the exact type text, and each side is judged by its own
// type, so the two halves of one line can differ in form.
std::string Displayed(const DiffSide& iSide)
{
  return iSide.type == "d" ? NumberTextForDisplay(iSide.value) : QuoteForDisplay(iSide.value);
}

std::string Describe(const DiffSide& iSide)
{
  return TypeNameForDisplay(iSide.type) + ' ' + Displayed(iSide);
}

std::string BothSides(const Difference& iDifference)
{
  return Describe(iDifference.current) + " [current] vs " + Describe(iDifference.baseline) + " [baseline]";
}

// iItemsBelow counts what hangs under the lone item. Zero or less adds nothing, 1 gives "(with 1
// item below)" and 3 gives "(with 3 items below)".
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
    // Only the counts are given for both sides; the type and value after "of" are those of the
    // current item.
    return "children: " + std::to_string(current.childCount) + " [current] vs " + std::to_string(baseline.childCount) +
           " [baseline] of " + Describe(current);
  case DifferenceKind::String: return "string: " + BothSides(iDifference);
  case DifferenceKind::Number:
    // Both deltas are read from the difference as stored, not worked out again from the two
    // values.
    return "number: " + BothSides(iDifference) + ", abs diff " + NumberForDisplay(iDifference.absoluteDelta) +
           ", rel diff " + NumberForDisplay(iDifference.relativeDelta);
  case DifferenceKind::Content:
    // For the root the type name is left out and just the two values are shown. Only the current
    // side's type is tested.
    if (current.type == "__RootOfDataTree__")
      return "root content: " + Displayed(current) + " [current] vs " + Displayed(baseline) + " [baseline]";
    return "content: " + BothSides(iDifference);
  case DifferenceKind::OnlyInCurrent: return OneSided("current", current, iDifference.itemsBelow);
  case DifferenceKind::OnlyInBaseline: return OneSided("baseline", baseline, iDifference.itemsBelow);
  case DifferenceKind::OwnCheck: return "own check: " + BothSides(iDifference) + ": the type's own IsSameAs fails the pair";
  }
  // Reached only if kind holds none of the values listed above, as each case returns.
  return "";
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
  // The empty result is for this view alone; one-sided items under a typed item still get their
  // note.
  case LibraryView::BelowMismatch: return oneSided ? "" : " (below a mismatch: not compared by the library's check)";
  }
  return "";
}

// What let a difference through.
std::string Allowed(const Difference& iDifference)
{
  switch (iDifference.allowedBy)
  {
  case Allowance::None: return "";
  case Allowance::Tolerance: return " (within the tolerance)";
  case Allowance::IgnoredPath: return " (at an ignored path)";
  case Allowance::Rule: return " (let through by the rule at " + EscapeForDisplay(iDifference.rule) + ")";
  }
  return "";
}
} // namespace

std::string LabelledPath(const Difference& iDifference)
{
  // The current path leads whenever that side exists; the baseline path stands in for items found
  // only there.
  const DiffSide& main = iDifference.current.present ? iDifference.current : iDifference.baseline;
  std::string details = iDifference.label.empty() ? std::string() : QuoteForDisplay(iDifference.label);
  // Both sides must be present, or the path of an absent side could be reported as a differing
  // one. With a label, current path P and baseline path Q, the result is P (label, baseline Q);
  // without a label it is P (baseline Q).
  if (iDifference.current.present && iDifference.baseline.present && iDifference.current.path != iDifference.baseline.path)
    details += (details.empty() ? "baseline " : ", baseline ") + iDifference.baseline.path;
  return details.empty() ? main.path : main.path + " (" + details + ")";
}

std::string DescribeDifference(const Difference& iDifference)
{
  // Note and Allowed bring their own leading space, so an empty one leaves no gap in the line.
  return LabelledPath(iDifference) + ' ' + What(iDifference) + Note(iDifference) + Allowed(iDifference);
}
} // namespace kexstats
