// The difference engine: compares a current statistics tree with a baseline tree and returns
// every difference as data (where, what kind, both sides, number deltas, and whether the
// library's own check looks at that place). The verdict of a pair is the library's: a program
// type's pair is judged by that type's own IsSameAs.
#ifndef KEXSTATS_DIFF_TREE_DIFF_H
#define KEXSTATS_DIFF_TREE_DIFF_H

#include "KEXStatsTreeDataItem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kexstats
{
enum class DifferenceKind
{
  Type,           // the type names differ; nothing below the pair is compared
  ChildCount,     // same type, different numbers of children (the children are still paired)
  String,         // s or PickedObject items whose strings differ
  Number,         // d items whose values differ; the number fields of Difference are set
  Content,        // the content of a root or of a program's own item type differs
  OnlyInCurrent,  // an item, with its subtree, that the pairing finds in the current tree only
  OnlyInBaseline, // an item, with its subtree, that the pairing finds in the baseline only
  OwnCheck        // a program type's pair that its own IsSameAs fails, where no other
                  // difference the library's check looks at shows why
};
constexpr int kDifferenceKindCount = 8;

// Whether the library's check (IsSameAs on the current root) looks at the place of a difference.
enum class LibraryView
{
  Compared,       // it compares this place: the difference makes IsSameAs give 0
  BelowTypedItem, // below an s, d or PickedObject item, whose check ignores its children, or
                  // below a program type's item whose own IsSameAs passed the pair
  ContentIgnored, // a root's content, or a program type's pair that its own IsSameAs passed
  BelowMismatch   // below a pair whose type or child count already failed the check there
};
constexpr int kLibraryViewCount = 4;

// What let a difference through under DiffOptions; None when it counts.
enum class Allowance
{
  None,
  Tolerance,   // two numbers within DiffOptions::tolerance
  IgnoredPath, // at or below one of ignoredPaths
  Rule         // a rule of DiffOptions::rules, named in Difference::rule
};
constexpr int kAllowanceCount = 4;

// Which differences fail a verdict.
enum class Compare
{
  // Every difference that is not let through, wherever it is: below typed items and in
  // contents too.
  WholeTree,
  // Only those where the library's check looks (see LibraryView): with nothing let through,
  // the verdict is what IsSameAs gives.
  LibraryCheck
};

// How far apart two numbers may be and still match. A pair matches when it is within any of
// the tolerances given: |a - b| <= absolute, |a - b| <= relative * max(|a|, |b|), or at most
// ulps representable doubles apart. All at least 0; 0 gives nothing.
struct NumberTolerance
{
  double absolute = 0;
  double relative = 0;
  std::uint64_t ulps = 0;

  bool Any() const { return absolute > 0 || relative > 0 || ulps > 0; }
};

// The number of representable doubles from iFirst to iSecond: 0 for equal values (0 and -0
// included), 1 for neighbours, 2 from the smallest negative subnormal to the smallest positive
// one. Both must be finite.
std::uint64_t UlpDistance(double iFirst, double iSecond);

// True when the two numbers match within iTolerance (see NumberTolerance). Equal numbers and
// two NaNs always match; a NaN or an infinity never matches any other value, whatever the
// tolerance.
bool WithinTolerance(double iCurrent, double iBaseline, const NumberTolerance& iTolerance);

// How the children of each pair are paired.
enum class Pairing
{
  // A sequence alignment on type and content (roots and program types: on type and number of
  // children), so an inserted or removed item shows as one; replaced stretches are paired in
  // order. A list too long or too different for the budget is paired by position instead.
  Aligned,
  // Child i with child i, as IsSameAs pairs them; the longer list's tail is one-sided.
  Positional
};
constexpr int kPairingCount = 2;

// One side of a difference; `present` is false for the missing side of OnlyIn* differences.
struct DiffSide
{
  bool present = false;
  // Positions from the root, counted from 1: "/" is the root, "/6/2" the second child of
  // its sixth child. A path deeper than DiffOptions::wholePathDepth keeps its first and last
  // 8 positions around the number of those left out, as kexstats show prints paths
  // ("/1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2"), so that a difference costs the same
  // at any depth.
  std::string path;
  std::string type;
  // The content text as a stats file holds it (a d item's number text), raw bytes.
  std::string value;
  long childCount = 0;
};

struct Difference
{
  DifferenceKind kind = DifferenceKind::Type;
  DiffSide current;
  DiffSide baseline;
  // For a person: the string of the nearest s item before this one, among its earlier
  // siblings or, failing those, its ancestors and their earlier siblings (current tree; the
  // baseline for OnlyInBaseline). Empty when there is none. Raw bytes.
  std::string label;
  LibraryView view = LibraryView::Compared;
  Allowance allowedBy = Allowance::None;
  // Number only: both values, |current - baseline| and that over the larger magnitude.
  double currentNumber = 0;
  double baselineNumber = 0;
  double absoluteDelta = 0;
  double relativeDelta = 0;
  // OnlyIn* only: the number of items below the one-sided item.
  long itemsBelow = 0;
  // Rule only: where the rule that let it through stands, for people ("kexstats.toml:12").
  std::string rule;

  bool CheckedByLibrary() const { return view == LibraryView::Compared; }
};

// --- How large number differences are ---

// The relative size of the difference of two numbers, |iCurrent - iBaseline| over the larger
// magnitude, as Difference::relativeDelta measures it: at most 2, 0 when they are the same
// number as the library compares numbers (0 and -0, or both not a number), and not a number
// when one side is not finite (a NaN, or an infinity against anything else).
double RelativeDifference(double iCurrent, double iBaseline);

// Number differences by the decade of their relative size. Decade 0 holds those below 1e-15
// (a double's last bits: two doubles that differ are at least about 1.1e-16 apart in relative
// size), decade k from 1 to 15 those from 10^(k-16) up to ten times that, decade 16 those of
// 1 and above (a sign change, or one side 0), and decade 17 those whose relative size is not
// a number (a side that is not finite). The bounds are the doubles nearest to the powers of
// ten, so a difference of exactly 1e-9 lies in the decade that starts there.
constexpr int kDecadeCount = 18;
int DecadeOf(double iRelativeDelta);
// A decade for people, by its bounds: "1e-16 to 1e-15" (decade 0), "1e-15 to 1e-14", ...,
// "1e-1 to 1", "1 to 2" and "not finite"; "" for a number that is no decade.
const char* DecadeRange(int iDecade);

// Asked about each difference that no other option lets through, with every field of it set
// (allowedBy None): true lets it through, with oRule naming the rule for people.
using DifferenceRule = std::function<bool(const Difference& iDifference, std::string& oRule)>;

struct DiffOptions
{
  // Two d values also match within this tolerance (see WithinTolerance).
  NumberTolerance tolerance;
  // Normalised paths (see NormalisePath) of the current tree; differences at or below them
  // are let through. An item only in the baseline is named by its parent's current path and
  // its own baseline position.
  std::set<std::string> ignoredPaths;
  // Differences that the options above leave are offered to this, when set, before they count.
  DifferenceRule rules;
  // Which differences that are not let through fail the verdict.
  Compare compare = Compare::LibraryCheck;
  Pairing pairing = Pairing::Aligned;
  // At most this many differences that count, and as many again of those let through, are
  // kept in DiffResult::differences (0: all); the counts and verdicts cover every difference.
  std::size_t maxDifferences = 0;
  // Paths of differences (and of the lists in DiffResult::pairedByPosition) up to this many
  // levels deep are kept whole; deeper ones are bounded (see DiffSide::path). At least 16.
  std::size_t wholePathDepth = 16;
  // Element comparisons that aligning one list may spend beyond trimming its common ends, and
  // all lists together; a list that would need more is paired by position.
  long alignmentBudgetPerList = 1L << 22;
  long alignmentBudgetTotal = 1L << 26;
  // At most this many labels are kept in DiffResult::numbers.largestByLabel (0: all).
  std::size_t maxLabels = 10;
};

// The largest number difference under one label (see Difference::label; "" for numbers with
// no label before them), and how many number differences that label has.
struct LabelChange
{
  std::string label;
  long count = 0;
  Difference largest;
};

// The sizes of two number differences compared: by relative size, one whose relative size is
// not a number above every other, then by absolute size likewise. Below 0, 0 or above 0 as iA
// is the smaller, as large, or the larger.
int CompareSize(const Difference& iA, const Difference& iB);

// True when iA ranks before iB among number differences: the larger (see CompareSize), and of
// two as large the one whose label, then current path, sorts first, so that a ranking comes
// out the same wherever and in whatever order it is made.
bool LargerChange(const Difference& iA, const Difference& iB);

// The number differences that count (not let through by an option) of a comparison, every one
// of them, whether kept in DiffResult::differences or not.
struct NumberChanges
{
  long byDecade[kDecadeCount] = {};
  // For each label with such differences, the largest; largest first (see LargerChange), at
  // most DiffOptions::maxLabels of them. The largest difference of all is the first's.
  std::vector<LabelChange> largestByLabel;

  long Count() const
  {
    long count = 0;
    for (long inDecade : byDecade) count += inDecade;
    return count;
  }
};

struct DiffResult
{
  // In tree order (depth first, a parent before its children, one-sided items where the
  // pairing puts them).
  std::vector<Difference> differences;
  // Every difference found, let through or not, also those beyond maxDifferences.
  long found = 0;
  // Of those: by kind, counting only those not let through; of those, how many the library's
  // check does not look at; and how many the options and rules let through.
  long countByKind[kDifferenceKindCount] = {};
  long notCheckedByLibrary = 0;
  long allowed = 0;
  // Differences not let through, by where the library's check stands on them.
  long countByView[kLibraryViewCount] = {};
  // The largest absoluteDelta and relativeDelta of the number differences found, let through or
  // not, also of those beyond maxDifferences.
  double largestAbsoluteDelta = 0;
  double largestRelativeDelta = 0;
  // The verdict under the options: no difference that fails it (see DiffOptions::compare).
  // Under Compare::LibraryCheck with nothing let through it is what IsSameAs of the current item
  // on the baseline item gives, which the pair check of the workflow asks itself.
  bool verdict = true;
  // The pairing asked for, and the paths of the pairs whose children were paired by position
  // because aligning them exceeded the budget (Aligned only).
  Pairing pairing = Pairing::Aligned;
  std::vector<std::string> pairedByPosition;
  // The ignored paths that matched an item.
  std::set<std::string> ignoredPathsMet;
  // Where the number differences that count lie: Count(DifferenceKind::Number) of them.
  NumberChanges numbers;

  long Count(DifferenceKind iKind) const { return countByKind[static_cast<int>(iKind)]; }
  long Count(LibraryView iView) const { return countByView[static_cast<int>(iView)]; }
  // Differences not let through, of every kind.
  long Total() const { return found - allowed; }
};

// Compares iCurrent (usually the current root) with iBaseline and every pair below, on the
// thread of the caller, with an explicit stack: any depth fits the stack, and the cost is
// linear in the number of items for trees that differ little. Prints nothing and changes
// neither tree. A pair of an item type other than the root, s, d and PickedObject, where the
// library's check looks, is asked of the current item's own IsSameAs, with std::cout taken
// away meanwhile (no other thread may write std::cout then); its content and children are
// compared as the base comparison does, and seen by the check when that call fails. Such a
// call costs what the type's check costs, so nested program types that fail deep down cost
// the square of their depth.
DiffResult DiffTrees(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline, const DiffOptions& iOptions = {});

// A d item of a tree, named as history and charts follow a value from one version of a file
// to the next: by its label (the string of the nearest s item before or above it, as
// Difference::label gives it) and its place among the d items under that label, counted from
// 1 in file order. Items inserted or removed under other labels leave that name as it was.
struct LabelledNumber
{
  std::string label; // raw bytes; "" for a number with no label before it
  long ordinal = 0;
  std::string path;  // its position path, e.g. "/3/2"
  double value = 0;
};

// Every d item of the tree of iRoot, in file order, without recursion.
std::vector<LabelledNumber> LabelledNumbers(KEXStatsTreeDataItem& iRoot);

// "/" or "/n/m..." with positions from 1, a trailing slash allowed, as the normalised form
// ("/3/" gives "/3"). False, leaving oNormalised unchanged, for anything else.
bool NormalisePath(const std::string& iPath, std::string& oNormalised);

// A short name of the kind for people: "type", "child count", "string", "number", "content",
// "only in current", "only in baseline", "own check".
const char* KindName(DifferenceKind iKind);

// The place of a difference for a person: the current path (the baseline's for
// OnlyInBaseline), then in brackets the label and the baseline path when it differs, e.g.
// `/6/2 ("bbox", baseline /6/3)`, `/2 ("volume")`, `/57`. The label is quoted and escaped
// (see QuoteForDisplay).
std::string LabelledPath(const Difference& iDifference);

// The difference as one line for a person, without a line feed: its labelled path, what
// differs with both types and values (numbers in the shortest text that reads back to the same
// double, other contents quoted and escaped, type names escaped, the root's as "root"), when
// the library's check does not see it why, and what let it through, e.g.
// `/2 ("volume") number: d 12874.5 [current] vs d 12873.5 [baseline], abs diff 1, rel diff 7.767296565632063e-05`.
std::string DescribeDifference(const Difference& iDifference);
} // namespace kexstats

#endif
