// Tests of the comparison of a current tree with a baseline tree: results and the exact
// report lines, with the exit-on-first-error switch off and on, for the library's items, for
// roots nested as children and for item classes of the program's own.
// The switch is read once per process, so every comparison runs in a child process. The file
// is built twice, with and without run-time type information (-fno-rtti), since the classes
// defined here are the program's own and the library must compare them either way.
#include "KEXStatsTreeUtilities.h"
#include "child_process.h"
#include "getenv_counter.h"
#include "cout_capture.h"
#include "report_lines.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Read by the library once per process, so each test sets or unsets it inside a child process
// before the first comparison there.
const char* const kSwitch = "KEXStatsTree_ExitOnFirstError";

using Item = KEXStatsTreeDataItem;
using Children = std::vector<TreeSpec>;

// An item class whose comparison asks the base comparison, notes its answer, and then either
// passes it on or, when tolerant, accepts the pair whatever the base said.
class AuditedItem : public KEXStatsTreeDataItem
{
public:
  // A tolerant item answers 1 for the pair whatever its base comparison found; a non-tolerant one
  // hands the base's 0 or 1 to its caller.
  explicit AuditedItem(bool iTolerant) : mTolerant(iTolerant) {}

  const KEXString TypeName() const override { return KEXString("Audited"); }

  // The base comparison runs to its end before anything is noted, so an audited item nested in
  // another notes its answer before the outer one does.
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override
  {
    // Report lines of the pairs below are printed during this call, so a tolerant item turns the
    // answer into 1 but leaves the lines already printed.
    const unsigned char same = KEXStatsTreeDataItem::IsSameAs(iBaseline);
    sBaseAnswers.push_back(same);
    return mTolerant ? 1 : same;
  }

  // Static, because Compare destroys both trees before it returns and the test reads the answers
  // afterwards. The list only grows by itself, so a test clears it before each row.
  static std::vector<int> sBaseAnswers;

protected:
  // Content plays no part in these classes: reading accepts whatever it is given and Content gives
  // an empty string, so two audited items can differ only in their children.
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }

private:
  bool mTolerant;
};

std::vector<int> AuditedItem::sBaseAnswers;

// Makes the spec of an audited item. The lambda holds its own copy of iTolerant, so it stays valid
// when it is called after this function has returned.
TreeSpec Audited(bool iTolerant, Children iChildren = {})
{
  return Custom([iTolerant] { return new AuditedItem(iTolerant); }, std::move(iChildren));
}

// A program's own root class whose comparison notes the base comparison's answer and then
// accepts the pair: it shares the root's type name, but its class decides how it is compared.
class LenientRoot : public KEXStatsTreeDataTree
{
public:
  // The base comparison is evaluated as the argument of push_back, so the answers of lenient roots
  // further down are already in the list when this one is added.
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override
  {
    sBaseAnswers.push_back(KEXStatsTreeDataTree::IsSameAs(iBaseline));
    // The enclosing loop sees a matching pair, so a difference below this root neither fails the
    // tree nor stops that loop when the switch is on.
    return 1;
  }

  // A list apart from AuditedItem's, with the same rule: clear it before each comparison whose
  // answers are to be checked.
  static std::vector<int> sBaseAnswers;
};

std::vector<int> LenientRoot::sBaseAnswers;

TreeSpec Lenient(Children iChildren = {})
{
  return Custom([] { return new LenientRoot; }, std::move(iChildren));
}

// An item class that keeps the base comparison, and a root class that does.
class KeptItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Kept"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }
};

// Overrides nothing, so type name and comparison are the root's own while the class is another
// one. The rows with KeptR hold the library to comparing its children as it does for a plain root.
class KeptRoot : public KEXStatsTreeDataTree
{
};

TreeSpec Kept(Children iChildren = {})
{
  return Custom([] { return new KeptItem; }, std::move(iChildren));
}

// The counterpart of Kept for KeptRoot; the children given here are compared by the inherited root
// comparison.
TreeSpec KeptR(Children iChildren = {})
{
  return Custom([] { return new KeptRoot; }, std::move(iChildren));
}

// An item class whose comparison is the children comparison alone, without the base's
// type test first.
class DirectItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Direct"); }

  // Calls CompareChildren straight away, so the answer and the lines for a mismatched pair have to
  // come from there. The table sets a childless Direct against a childless root: the counts agree,
  // 0 and 0, and yet a type mismatch line is expected.
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override { return CompareChildren(iBaseline); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }
};

TreeSpec Direct(Children iChildren = {})
{
  return Custom([] { return new DirectItem; }, std::move(iChildren));
}

// An item that counts how often it is compared, to see which pairs a loop reaches.
class ProbeItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Probe"); }

  // Looks at nothing in the baseline and answers 1, so a probe never causes the failure that stops
  // a loop; the counter tells only whether its pair was reached.
  unsigned char IsSameAs(KEXStatsTreeDataItem&) override
  {
    ++sComparisons;
    return 1;
  }

  // One counter for all probes of the process, wherever they stand in the tree; a test sets it to
  // 0 before it compares.
  static int sComparisons;

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }
};

int ProbeItem::sComparisons = 0;

TreeSpec Probe()
{
  return Custom([] { return new ProbeItem; });
}

// What one comparison leaves behind, copied out so that it outlives the trees and the capture.
struct Outcome
{
  // The unsigned char answer of IsSameAs, widened to int like the expected results in the tables.
  int result;
  std::string output;
  int flushes;
};

// Compares the two trees that the builders make, capturing what is printed; without a
// baseline builder the current tree is compared with itself.
Outcome Compare(const std::function<TreeSpec()>& iCurrent, const std::function<TreeSpec()>& iBaseline)
{
  // Both trees are built before the capture starts, so the captured text and flush count cover the
  // comparison alone.
  const std::unique_ptr<Item> current = Build(iCurrent());
  // A case that gives nullptr as its baseline holds an empty std::function, which tests false here
  // and leaves the baseline pointer null.
  const std::unique_ptr<Item> baseline = iBaseline ? Build(iBaseline()) : nullptr;
  // Declared after the trees and so destroyed before them; the text and the flush count are taken
  // while it still exists.
  CoutCapture capture;
  // Without a baseline the same object is both the receiver and the argument, so the comparison
  // has to cope with two references to one tree.
  const int result = current->IsSameAs(baseline ? *baseline : *current);
  return {result, capture.Text(), capture.Flushes()};
}

// Its negation, used in one row below, is a NaN of the other sign; since NaN never equals itself
// under ==, the NaN rows need more than a plain comparison of doubles.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// One row of the tables. It holds builders instead of trees, so each run compares freshly made
// trees and no state passes from one row to the next through them.
struct Case
{
  const char* description;
  std::function<TreeSpec()> current;
  std::function<TreeSpec()> baseline; // none: the current tree is compared with itself
  int result;                      // the same with the switch off and on
  // The lines in the order they are printed, compared as one text: a missing, extra or reordered
  // line fails the row.
  std::vector<std::string> linesWithSwitchOff;
  // In the rows below this is either the same list as with the switch off or its beginning, since
  // the switch can only cut the comparison short.
  std::vector<std::string> linesWithSwitchOn;
};

// The table shared by the four tests that run it with the switch unset, 0, 1 and -1. A new row
// needs one result that holds for all of them and one list of lines for each of the two
// behaviours.
const std::vector<Case>& Cases()
{
  static const std::vector<Case> cases = {
      {"two roots without children match", [] { return Root(); }, [] { return Root(); }, 1, {}, {}},
      {"roots with equal s items match", [] { return Root({S("a")}); }, [] { return Root({S("a")}); }, 1, {}, {}},
      {"a string difference fails and prints nothing",
       [] { return Root({S("a")}); },
       [] { return Root({S("b")}); },
       0,
       {},
       {}},
      {"s against PickedObject",
       [] { return S("a"); },
       [] { return P("a"); },
       0,
       {TypeMismatchText("s", "PickedObject")},
       {TypeMismatchText("s", "PickedObject")}},
      {"PickedObject against s",
       [] { return P("a"); },
       [] { return S("a"); },
       0,
       {TypeMismatchText("PickedObject", "s")},
       {TypeMismatchText("PickedObject", "s")}},
      {"s against d", [] { return S("1"); }, [] { return D(1); }, 0, {TypeMismatchText("s", "d")}, {TypeMismatchText("s", "d")}},
      {"d against PickedObject",
       [] { return D(1); },
       [] { return P("1"); },
       0,
       {TypeMismatchText("d", "PickedObject")},
       {TypeMismatchText("d", "PickedObject")}},
      {"a child count difference compares no child",
       [] {
         // Both pairs that could be formed here are s against d. A single count line, 2 against 3,
         // therefore shows that the count is tested first and no pair is visited.
         return Root({S("a"), S("b")});
       },
       [] {
         return Root({D(1), D(2), D(3)});
       },
       0,
       {ChildCountText(2, 3, "__RootOfDataTree__")},
       {ChildCountText(2, 3, "__RootOfDataTree__")}},
      {"type mismatches in the first and third pairs, strings differing in the second",
       [] {
         // The pairs are s and d, then \"b\" and \"x\", then PickedObject and s. All three fail,
         // but the middle one prints nothing, so two lines come out with the switch off and only
         // the first with it on.
         return Root({S("a"), S("b"), P("c")});
       },
       [] {
         return Root({D(1), S("x"), S("c")});
       },
       0,
       {TypeMismatchText("s", "d"), TypeMismatchText("PickedObject", "s")},
       {TypeMismatchText("s", "d")}},
      {"the loop stops after the first failing pair, not the first pair",
       [] {
         // The first two pairs match, the third is d against s and the fourth PickedObject against
         // d. With the switch on the loop passes the matching pairs, reports the third and never
         // reaches the fourth.
         return Root({S("a"), S("b"), D(1), P("p")});
       },
       [] {
         return Root({S("a"), S("b"), S("1"), D(2)});
       },
       0,
       {TypeMismatchText("d", "s"), TypeMismatchText("PickedObject", "d")},
       {TypeMismatchText("d", "s")}},
      {"a silent failure stops the loop too",
       [] {
         // \"a\" against \"b\" fails without a line. With the switch on the d against s pair
         // behind it is not reached, so the tree fails with no output at all.
         return Root({S("a"), D(1)});
       },
       [] {
         return Root({S("b"), S("1")});
       },
       0,
       {TypeMismatchText("d", "s")},
       {}},
      {"an s item with children matches one without",
       [] {
         // Two children against none, yet no count line: an s item is compared by its string
         // alone.
         return S("a", {S("x"), D(2)});
       },
       [] { return S("a"); },
       1,
       {},
       {}},
      {"children of typed items are neither compared nor reported",
       [] {
         // Own values agree in all three pairs while the children differ in type, count and depth.
         // Any line or a result of 0 would mean that the comparison went below a typed item.
         return Root({S("a", {S("x")}), D(2, {P("q"), S("r")}), P("f", {S("y")})});
       },
       [] {
         return Root({S("a", {D(7)}), D(2), P("f", {P("z", {S("deep")})})});
       },
       1,
       {},
       {}},
      {"the children of a typed item do not save a difference in its value",
       [] { return S("a", {S("same")}); },
       [] { return S("b", {S("same")}); },
       0,
       {},
       {}},
      {"a current root against a baseline s item",
       [] { return Root(); },
       [] { return S("a"); },
       0,
       {TypeMismatchText("__RootOfDataTree__", "s")},
       {TypeMismatchText("__RootOfDataTree__", "s")}},
      {"a current s item against a baseline root",
       [] { return S("a"); },
       [] { return Root(); },
       0,
       {TypeMismatchText("s", "__RootOfDataTree__")},
       {TypeMismatchText("s", "__RootOfDataTree__")}},
      {"a tree compared with itself matches",
       [] {
         // Holds a NaN on purpose of the rule for d items: with a plain == this tree would differ
         // from itself.
         return Root({S("a", {D(1)}), Root({P("p"), D(kNaN)})});
       },
       nullptr,
       1,
       {},
       {}},

      // d items: equal as doubles, or both not-a-number.
      {"0 matches -0", [] { return D(0.0); }, [] { return D(-0.0); }, 1, {}, {}},
      {"NaN matches NaN", [] { return D(kNaN); }, [] { return D(kNaN); }, 1, {}, {}},
      {"NaN matches NaN of the other sign", [] { return D(-kNaN); }, [] { return D(kNaN); }, 1, {}, {}},
      {"NaN does not match a number", [] { return D(kNaN); }, [] { return D(0.0); }, 0, {}, {}},
      {"a number does not match NaN", [] { return D(1.0); }, [] { return D(kNaN); }, 0, {}, {}},
      {"infinity matches itself", [] { return D(kInfinity); }, [] { return D(kInfinity); }, 1, {}, {}},
      {"infinities of opposite signs differ", [] { return D(kInfinity); }, [] { return D(-kInfinity); }, 0, {}, {}},
      {"values one unit in the last place apart differ",
       [] { return D(1.5); },
       [] { return D(std::nextafter(1.5, 2.0)); },
       0,
       {},
       {}},
      {"the smallest subnormal differs from 0",
       [] { return D(std::numeric_limits<double>::denorm_min()); },
       [] { return D(0.0); },
       0,
       {},
       {}},
      {"a d value difference under a root prints nothing",
       [] {
         // The first pair is equal and 2.0 against 2.5 fails. Like a string difference, a value
         // difference only shows in the result.
         return Root({D(1.0), D(2.0)});
       },
       [] {
         return Root({D(1.0), D(2.5)});
       },
       0,
       {},
       {}},

      // Roots nested as children have their children compared in turn.
      {"nested roots with equal children match",
       [] {
         return Root({Root({S("a"), D(1)}), S("b")});
       },
       [] {
         return Root({Root({S("a"), D(1)}), S("b")});
       },
       1,
       {},
       {}},
      {"a string difference inside a nested root",
       [] { return Root({Root({S("a")})}); },
       [] { return Root({Root({S("z")})}); },
       0,
       {},
       {}},
      {"a child count difference inside a nested root",
       [] { return Root({Root({S("a")})}); },
       [] {
         // One child against two, with the first of them equal, so nothing but the count can fail
         // the nested pair.
         return Root({Root({S("a"), S("b")})});
       },
       0,
       {ChildCountText(1, 2, "__RootOfDataTree__")},
       {ChildCountText(1, 2, "__RootOfDataTree__")}},
      {"a type mismatch inside a nested root",
       [] { return Root({Root({S("a")})}); },
       [] { return Root({Root({P("a")})}); },
       0,
       {TypeMismatchText("s", "PickedObject")},
       {TypeMismatchText("s", "PickedObject")}},
      {"a nested root against an s item",
       [] { return Root({Root({S("a")})}); },
       [] { return Root({S("a")}); },
       0,
       {TypeMismatchText("__RootOfDataTree__", "s")},
       {TypeMismatchText("__RootOfDataTree__", "s")}},
      {"an s item against a nested root",
       [] { return Root({S("a")}); },
       [] { return Root({Root()}); },
       0,
       {TypeMismatchText("s", "__RootOfDataTree__")},
       {TypeMismatchText("s", "__RootOfDataTree__")}},
      {"three levels of nested roots",
       [] {
         // The only difference, d against s, lies in the innermost root. Its 0 has to come up
         // through two enclosing roots to the result, while its line is printed once.
         return Root({Root({Root({S("a"), D(1)})})});
       },
       [] {
         return Root({Root({Root({S("a"), S("1")})})});
       },
       0,
       {TypeMismatchText("d", "s")},
       {TypeMismatchText("d", "s")}},
      {"the switch stops the enclosing loops too",
       [] {
         // With the switch off the four failures are reported in the order of the walk: two in the
         // first nested root, then the pair beside it, then the one in the last root. With it on,
         // the first failure ends the inner loop and the outer one, which leaves one line.
         return Root({Root({S("a"), D(1)}), P("x"), Root({S("q")})});
       },
       [] {
         return Root({Root({P("a"), S("1")}), S("x"), Root({D(1)})});
       },
       0,
       {TypeMismatchText("s", "PickedObject"), TypeMismatchText("d", "s"), TypeMismatchText("PickedObject", "s"), TypeMismatchText("s", "d")},
       {TypeMismatchText("s", "PickedObject")}},
      {"a child count difference in a nested root, then a type mismatch",
       [] {
         // The count difference of the first pair is a failure like any other: with the switch on,
         // s against d after it is not reported.
         return Root({Root({S("a")}), S("b")});
       },
       [] {
         return Root({Root({S("a"), S("b")}), D(2)});
       },
       0,
       {ChildCountText(1, 2, "__RootOfDataTree__"), TypeMismatchText("s", "d")},
       {ChildCountText(1, 2, "__RootOfDataTree__")}},
      {"a silent failure in a nested root stops the outer loop",
       [] {
         // \"a\" against \"z\" prints nothing inside the nested root. Its 0 still stops the outer
         // loop with the switch on, so the s against d pair that follows stays unreported.
         return Root({Root({S("a")}), S("b")});
       },
       [] {
         return Root({Root({S("z")}), D(2)});
       },
       0,
       {TypeMismatchText("s", "d")},
       {}},

      // Item classes of the program's own.
      {"a class keeping the base comparison has its children compared",
       [] {
         // The strings match and d against s fails, so the line can only come from comparing the
         // children of the group.
         return Group("", {S("a"), D(1)});
       },
       [] {
         return Group("", {S("a"), S("1")});
       },
       0,
       {TypeMismatchText("d", "s")},
       {TypeMismatchText("d", "s")}},
      {"the count line names the class",
       [] { return Root({Group("", {S("a")})}); },
       [] { return Root({Group()}); },
       0,
       {ChildCountText(1, 0, "Group")},
       {ChildCountText(1, 0, "Group")}},
      {"such a class against a root",
       [] { return Group(); },
       [] { return Root(); },
       0,
       {TypeMismatchText("Group", "__RootOfDataTree__")},
       {TypeMismatchText("Group", "__RootOfDataTree__")}},
      {"groups inside groups match",
       [] {
         return Root({Group("", {Group("", {S("a")}), P("b")})});
       },
       [] {
         return Root({Group("", {Group("", {S("a")}), P("b")})});
       },
       1,
       {},
       {}},
      {"a class of the test's own keeping the base comparison, under a root",
       [] { return Root({Kept({S("a")})}); },
       [] { return Root({Kept({S("b")})}); },
       0,
       {},
       {}},
      {"such a class inside itself, below nested roots",
       [] {
         // The difference is four levels below the top: two roots, then two Kept items. Plain
         // roots and program classes alternate with library items on the way, and the p items
         // beside the inner Kept match.
         return Root({Root({Kept({Kept({S("a"), D(1)}), P("p")})})});
       },
       [] {
         return Root({Root({Kept({Kept({S("a"), S("1")}), P("p")})})});
       },
       0,
       {TypeMismatchText("d", "s")},
       {TypeMismatchText("d", "s")}},
      {"such classes with equal children match",
       [] {
         // A Kept item without children and a KeptRoot take part too, so both classes must also be
         // able to give a match.
         return Root({Kept({P("p"), Kept()}), KeptR({S("a")})});
       },
       [] {
         return Root({Kept({P("p"), Kept()}), KeptR({S("a")})});
       },
       1,
       {},
       {}},
      {"a root class of the test's own keeping the base comparison, nested",
       [] { return Root({KeptR({Root({S("a")})})}); },
       [] {
         // The KeptRoot pair has one child each and passes the count test; the line is about the
         // plain root inside it, 1 child against 2.
         return Root({KeptR({Root({S("a"), S("b")})})});
       },
       0,
       {ChildCountText(1, 2, "__RootOfDataTree__")},
       {ChildCountText(1, 2, "__RootOfDataTree__")}},
      {"a class comparing its children without the type test",
       [] { return Direct(); },
       [] { return Root(); },
       0,
       {TypeMismatchText("Direct", "__RootOfDataTree__")},
       {TypeMismatchText("Direct", "__RootOfDataTree__")}},
      {"such a class under a root",
       [] { return Root({Direct({S("a")})}); },
       [] {
         // The count line carries the type name of the item whose children are counted, here
         // Direct and not the root above it.
         return Root({Direct({S("a"), S("b")})});
       },
       0,
       {ChildCountText(1, 2, "Direct")},
       {ChildCountText(1, 2, "Direct")}},
  };
  return cases;
}

// Classes whose own comparison calls the base comparison of the pair and uses its answer.
const std::vector<Case>& CasesOfClassesCallingTheBase()
{
  // Kept apart from Cases, since here the answer of the pair is decided by the class: the result
  // can be 1 although lines were printed.
  static const std::vector<Case> cases = {
      {"a class that tolerates what the base comparison reports",
       [] { return Root({Audited(true, {S("a")})}); },
       [] { return Root({Audited(true, {D(1)})}); },
       1,
       {TypeMismatchText("s", "d")},
       {TypeMismatchText("s", "d")}},
      {"a tolerant class as the tree compared",
       [] {
         // The tolerant item is the top of the tree, so its own answer is the result: the count
         // line for 2 against 1 is printed and the result is still 1.
         return Audited(true, {S("a"), S("b")});
       },
       [] { return Audited(true, {D(1)}); },
       1,
       {ChildCountText(2, 1, "Audited")},
       {ChildCountText(2, 1, "Audited")}},
      {"a class passing on the base's answer",
       [] {
         // \"a\" against \"z\" makes the base answer 0 and the item passes it on. The outer loop
         // then goes on to s against d with the switch off, and stops before it with the switch
         // on.
         return Root({Audited(false, {S("a")}), S("b")});
       },
       [] {
         return Root({Audited(false, {S("z")}), D(2)});
       },
       0,
       {TypeMismatchText("s", "d")},
       {}},
  };
  return cases;
}

// Runs every row in the current process. iSwitchOn only selects the expected lines; the caller
// must have set the environment to match before the first comparison, because a later change would
// go unnoticed.
void CompareAllCases(const std::vector<Case>& iCases, bool iSwitchOn)
{
  for (const Case& row : iCases)
  {
    SCOPED_TRACE(row.description);
    const Outcome outcome = Compare(row.current, row.baseline);
    EXPECT_EQ(row.result, outcome.result);
    // The whole captured text is compared, so a row that expects no lines also fails on stray
    // output.
    EXPECT_EQ(ReportLines(iSwitchOn ? row.linesWithSwitchOn : row.linesWithSwitchOff), outcome.output);
    EXPECT_EQ(0, outcome.flushes) << "the comparison flushed std::cout";
  }
}

TEST(ComparisonTest, CasesWithTheSwitchNotSet)
{
  RunInChildProcess(
      []
      {
        ::unsetenv(kSwitch);
        CompareAllCases(Cases(), false);
      });
}

// A variable that is set but holds 0 has to behave exactly as one that is absent, hence the same
// expected lines as the test before.
TEST(ComparisonTest, CasesWithTheSwitchSetTo0)
{
  RunInChildProcess(
      []
      {
        ::setenv(kSwitch, "0", 1);
        CompareAllCases(Cases(), false);
      });
}

TEST(ComparisonTest, CasesWithTheSwitchOn)
{
  RunInChildProcess(
      []
      {
        ::setenv(kSwitch, "1", 1);
        CompareAllCases(Cases(), true);
      });
}

// The switch is not limited to 1: -1 has to turn it on as well, so the lines of the short
// comparison are expected.
TEST(ComparisonTest, CasesWithTheSwitchNegative)
{
  RunInChildProcess(
      []
      {
        ::setenv(kSwitch, "-1", 1);
        CompareAllCases(Cases(), true);
      });
}

TEST(ComparisonTest, ClassesCallingTheBaseComparisonWithTheSwitchNotSet)
{
  RunInChildProcess(
      []
      {
        ::unsetenv(kSwitch);
        CompareAllCases(CasesOfClassesCallingTheBase(), false);
      });
}

// The switch is on, yet a tolerant item still gives 1: stopping the loop below it must not
// override the class's own answer.
TEST(ComparisonTest, ClassesCallingTheBaseComparisonWithTheSwitchOn)
{
  RunInChildProcess(
      []
      {
        ::setenv(kSwitch, "1", 1);
        CompareAllCases(CasesOfClassesCallingTheBase(), true);
      });
}

// The base comparison gives a derived class the answer of the children comparison, whether
// the pair is compared on its own or as a child in a loop.
TEST(ComparisonTest, DerivedClassesReceiveTheBaseAnswer)
{
  RunInChildProcess(
      []
      {
        ::unsetenv(kSwitch);
        struct Row
        {
          const char* description;
          std::function<TreeSpec()> current;
          std::function<TreeSpec()> baseline;
          // Expected contents of AuditedItem::sBaseAnswers after the row, one entry for each
          // audited pair compared.
          std::vector<int> baseAnswers; // outermost audited item last
        };
        // In the nested row 1 against 2 makes the inner base answer 0. The inner item is not
        // tolerant and passes 0 on, so the outer base answer is 0 too, giving {0, 0}; the outer
        // item's own 1 is not in the list.
        const Row rows[] = {
            {"alone, children differ",
             [] { return Audited(false, {S("a")}); },
             [] { return Audited(false, {S("b")}); },
             {0}},
            {"alone, children match",
             [] { return Audited(false, {S("a")}); },
             [] { return Audited(false, {S("a")}); },
             {1}},
            {"under a root, children differ",
             [] { return Root({Audited(false, {S("a")})}); },
             [] { return Root({Audited(false, {S("b")})}); },
             {0}},
            {"under a root, children match",
             [] { return Root({Audited(false, {S("a")})}); },
             [] { return Root({Audited(false, {S("a")})}); },
             {1}},
            {"nested, the inner children differ",
             [] { return Root({Audited(true, {Audited(false, {D(1)})})}); },
             [] { return Root({Audited(true, {Audited(false, {D(2)})})}); },
             {0, 0}},
        };
        for (const Row& row : rows)
        {
          SCOPED_TRACE(row.description);
          // The rows share one child process and one static list, so answers of the row before
          // would otherwise be counted here.
          AuditedItem::sBaseAnswers.clear();
          // The outcome is dropped: this test is about what the derived class was told, not about
          // the result of the tree.
          Compare(row.current, row.baseline);
          EXPECT_EQ(row.baseAnswers, AuditedItem::sBaseAnswers);
        }
      });
}

// A class derived from the root that overrides the comparison gets the base's whole answer
// wherever it stands, and its own answer is the pair's.
TEST(ComparisonTest, ARootClassOfTheProgramDecidesHowItIsCompared)
{
  RunInChildProcess(
      []
      {
        ::unsetenv(kSwitch);
        struct Row
        {
          const char* description;
          std::function<TreeSpec()> current;
          std::function<TreeSpec()> baseline;
          int result;
          std::vector<int> baseAnswers; // innermost first
          std::vector<std::string> lines;
        };
        // In the row nested twice, \"1\" against \"2\" gives the inner lenient root a base answer
        // of 0. It answers 1 itself, so the outer one's base comparison finds a matching child and
        // answers 1: {0, 1}.
        const Row rows[] = {
            {"nested, the children differ",
             [] { return Root({Lenient({S("1")})}); },
             [] { return Root({Lenient({S("2")})}); },
             1,
             {0},
             {}},
            {"nested, the children match",
             [] { return Root({Lenient({S("1")})}); },
             [] { return Root({Lenient({S("1")})}); },
             1,
             {1},
             {}},
            {"nested, a type mismatch below is still reported",
             [] { return Root({Lenient({S("1")}), S("a")}); },
             [] { return Root({Lenient({D(1)}), S("a")}); },
             1,
             {0},
             {TypeMismatchText("s", "d")}},
            {"nested twice, below a plain root",
             [] { return Root({Root({Lenient({Lenient({S("1")})})})}); },
             [] { return Root({Root({Lenient({Lenient({S("2")})})})}); },
             1,
             {0, 1},
             {}},
            {"a plain root below it is compared in full",
             [] { return Root({Lenient({Root({S("1")})})}); },
             [] { return Root({Lenient({Root({S("2")})})}); },
             1,
             {0},
             {}},
        };
        for (const Row& row : rows)
        {
          SCOPED_TRACE(row.description);
          LenientRoot::sBaseAnswers.clear();
          const Outcome outcome = Compare(row.current, row.baseline);
          EXPECT_EQ(row.result, outcome.result);
          EXPECT_EQ(row.baseAnswers, LenientRoot::sBaseAnswers);
          // A mismatch below a lenient root is printed although the result is 1, so lines and
          // result are checked separately.
          EXPECT_EQ(ReportLines(row.lines), outcome.output);
        }
      });
}

TEST(ComparisonTest, TheSwitchStopsComparingPairs)
{
  struct Row
  {
    const char* value;
    // How many of the three probe pairs in the tree below are reached.
    int probesCompared;
  };
  // With the switch off all three probe pairs are compared; with 1 only the probe before the
  // failing pair is. The text \"yes\" is not a number and counts as off.
  const Row rows[] = {{nullptr, 3}, {"0", 3}, {"1", 1}, {"yes", 3}};
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.value ? row.value : "not set");
    // Each row needs a process of its own, as the value read first would hold for all later rows.
    RunInChildProcess(
        [&row]
        {
          SetOrUnsetEnv(kSwitch, row.value);
          ProbeItem::sComparisons = 0;
          // Only the second pair fails; each probe pair after it is compared only without the switch.
          const Outcome outcome = Compare(
              [] {
                // Against the baseline below, the pairs are probe, s against d, probe, and a root
                // with a probe inside. The last one shows that a nested tree after the failure is
                // skipped as well.
                return Root({Probe(), S("a"), Probe(), Root({Probe()})});
              },
              [] {
                return Root({Probe(), D(1), Probe(), Root({Probe()})});
              });
          EXPECT_EQ(0, outcome.result);
          EXPECT_EQ(ReportLines({TypeMismatchText("s", "d")}), outcome.output);
          // Checked inside the child, since the counter raised there is not the parent's.
          EXPECT_EQ(row.probesCompared, ProbeItem::sComparisons);
        });
  }
}

TEST(ComparisonTest, TheSwitchIsLookedUpOnlyWhenChildrenAreCompared)
{
  struct Row
  {
    const char* description;
    std::function<TreeSpec()> current;
    std::function<TreeSpec()> baseline;
    // Expected number of getenv calls for the switch during one comparison in a fresh process.
    int lookups;
  };
  // The first four rows end before any pair of children is formed: no children, counts 1 and 0,
  // root against s, and s items whose children are ignored. Only the last row enters the loop, and
  // it looks the switch up once.
  const Row rows[] = {
      {"roots without children", [] { return Root(); }, [] { return Root(); }, 0},
      {"a child count difference", [] { return Root({S("a")}); }, [] { return Root(); }, 0},
      {"a type mismatch of the trees", [] { return Root({S("a")}); }, [] { return S("a"); }, 0},
      {"typed items with children", [] { return S("a", {S("b")}); }, [] { return S("a", {S("b")}); }, 0},
      {"a pair of children", [] { return Root({S("a")}); }, [] { return Root({S("a")}); }, 1},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.description);
    // A fresh process for each row, because a value kept from an earlier row would hide a lookup.
    RunInChildProcess(
        [&row]
        {
          ::setenv(kSwitch, "1", 1);
          Compare(row.current, row.baseline);
          EXPECT_EQ(row.lookups, GetenvCallCount(kSwitch));
        });
  }
}
} // namespace
