// Tests of the difference engine: its verdict against the library's own check over random
// tree pairs, alignment, places and labels, options, and depth.
#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreePairCheck.h"
#include "instrumented_run.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "cout_capture.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>

#include <pthread.h>

namespace
{
using kexstats::DiffOptions;
using kexstats::DiffResult;
using kexstats::Difference;
using kexstats::DifferenceKind;
using kexstats::LibraryView;
using kexstats::Pairing;

// Both trees are destroyed on return, so the tests that use this read only what the result itself
// holds. Tests that need the trees as well build them themselves.
DiffResult Diff(const TreeSpec& iCurrent, const TreeSpec& iBaseline, const DiffOptions& iOptions = {})
{
  auto current = Build(iCurrent);
  auto baseline = Build(iBaseline);
  return kexstats::DiffTrees(*current, *baseline, iOptions);
}

// What the library's own check says, its report lines kept off the test's output.
bool LibrarySays(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline)
{
  CoutCapture quiet;
  return iCurrent.IsSameAs(iBaseline) == 1;
}

// --- random tree pairs ---

class RandomTrees
{
public:
  // The C++ standard fixes the sequence of mt19937 for a seed, but not what
  // uniform_int_distribution makes of it, nor the order in which function arguments that draw are
  // evaluated. Another compiler or library may therefore build other trees from the same seed.
  explicit RandomTrees(unsigned iSeed) : mRandom(iSeed) {}

  TreeSpec Tree() { return Root(Children(0), Pick({"", "run", "other"})); }

  // A copy of iSpec with a few random changes.
  TreeSpec Mutated(TreeSpec iSpec)
  {
    // Draws 0 to 3 changes. iSpec is a copy, so the caller's baseline stays as it was. Even a
    // changed tree can equal the original, since a change may pick the value already there.
    const int changes = Below(4);
    for (int i = 0; i < changes; ++i) Mutate(iSpec, 0);
    return iSpec;
  }

private:
  // Gives 0 to iLimit - 1. iLimit has to be at least 1, because the distribution is undefined when
  // its upper bound lies below its lower one; hence the tests of size before Below(size).
  int Below(int iLimit) { return std::uniform_int_distribution<int>(0, iLimit - 1)(mRandom); }

  std::string Pick(const std::vector<std::string>& iTexts) { return iTexts[static_cast<std::size_t>(Below(static_cast<int>(iTexts.size())))]; }

  double Number()
  {
    // Covers the edges of comparing doubles: zeros and NaNs of both signs, infinities, and 1.0
    // beside its next larger neighbour. With only ten values, a redrawn number can be the same or
    // one that must count as equal, such as 0.0 for -0.0.
    static const double kValues[] = {0.0, -0.0, 1.0, 1.5, std::nextafter(1.0, 2.0), 1e-300, std::numeric_limits<double>::quiet_NaN(),
                                     -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};
    return kValues[Below(static_cast<int>(sizeof kValues / sizeof kValues[0]))];
  }

  // Item and Children call each other, and iDepth ends that: an item at depth 4 gets no children.
  // Above that, one item in three gets a list of 0 to 5, which averages about 0.83 children per
  // item, so the trees stay small.
  TreeSpec Item(int iDepth)
  {
    std::vector<TreeSpec> children = iDepth < 4 && Below(3) == 0 ? Children(iDepth + 1) : std::vector<TreeSpec>{};
    const std::string text = Pick({"", "a", "b", "a|b", "a string longer than the small buffer"});
    // Seven outcomes for six kinds: a number takes two of them, and 6 falls to default and makes a
    // Group.
    switch (Below(7))
    {
    case 5: return Strict(text, std::move(children));
    case 0: return S(text, std::move(children));
    case 1:
    case 2: return D(Number(), std::move(children));
    case 3: return P(text, std::move(children));
    case 4: return Root(std::move(children), text);
    default: return Group(text, std::move(children));
    }
  }

  std::vector<TreeSpec> Children(int iDepth)
  {
    std::vector<TreeSpec> children;
    for (int count = Below(6); count > 0; --count) children.push_back(Item(iDepth));
    return children;
  }

  // Makes at most one change per call. At an item with children it goes down into a random child
  // half of the time, and otherwise changes the item it stands on, so a deep item is reached less
  // often than the outermost one.
  void Mutate(TreeSpec& ioSpec, int iDepth)
  {
    const int size = static_cast<int>(ioSpec.children.size());
    if (size > 0 && Below(2) == 0)
    {
      Mutate(ioSpec.children[static_cast<std::size_t>(Below(size))], iDepth + 1);
      return;
    }
    switch (Below(6))
    {
    case 0: ioSpec.value = Number(); break;
    case 1: ioSpec.text = Pick({"", "a", "b", "c"}); break;
    case 2:
    {
      static const SpecKind kKinds[] = {SpecKind::S, SpecKind::D, SpecKind::PickedObject, SpecKind::Root, SpecKind::Group,
                                        SpecKind::Strict};
      // The limit 6 is the length of kKinds and has to follow it.
      ioSpec.kind = kKinds[Below(6)];
      break;
    }
    // Below(size + 1) can return size, which appends; for an empty list it gives 0, the only
    // position there is.
    case 3: ioSpec.children.insert(ioSpec.children.begin() + Below(size + 1), Item(iDepth + 1)); break;
    case 4:
      if (size > 0) ioSpec.children.erase(ioSpec.children.begin() + Below(size));
      break;
    default:
      // The draw can hit the last child itself, and then nothing changes.
      if (size > 1) std::swap(ioSpec.children[static_cast<std::size_t>(Below(size))], ioSpec.children.back());
    }
  }

  std::mt19937 mRandom;
};

TEST(DiffEngineVerdict, EqualsTheLibrarysCheckOverRandomTreePairs)
{
  // Fixed, so that a failing round comes back on the next run; the trace below prints it with the
  // round.
  const unsigned seed = 20261224;
  RandomTrees random(seed);
  int differing = 0;
  for (int round = 0; round < 20000; ++round)
  {
    const TreeSpec baselineSpec = random.Tree();
    // Every fifth round, 4000 of the 20000, compares two trees built from one spec, which must
    // give no difference. Such trees can hold NaN, so the engine has to treat a NaN as equal to a
    // NaN.
    const TreeSpec currentSpec = round % 5 == 0 ? baselineSpec : random.Mutated(baselineSpec);
    auto current = Build(currentSpec);
    auto baseline = Build(baselineSpec);
    const bool library = LibrarySays(*current, *baseline);
    if (!library) ++differing;
    for (Pairing pairing : {Pairing::Aligned, Pairing::Positional})
    {
      DiffOptions options;
      options.pairing = pairing;
      const DiffResult result = kexstats::DiffTrees(*current, *baseline, options);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                   (pairing == Pairing::Aligned ? ", aligned" : ", positional"));
      // Pairing may change which differences are listed but not the verdict, so both pairings are
      // held to the library's one answer.
      ASSERT_EQ(library, result.verdict) << "with no option the verdict is the library's";
      ASSERT_EQ(static_cast<std::size_t>(result.found), result.differences.size());
      bool anyChecked = false;
      for (const Difference& difference : result.differences) anyChecked = anyChecked || difference.CheckedByLibrary();
      ASSERT_EQ(!library, anyChecked) << "a failed check shows a difference at a place it looks, and only then";
      if (round % 5 == 0) { ASSERT_EQ(0, result.found) << "a tree against an identical one"; }
    }
  }
  // If nearly all pairs were equal, the assertions above would hold without trying the failing
  // side. At most 16000 rounds can differ, as the other 4000 use identical trees.
  EXPECT_GT(differing, 5000) << "the pairs must exercise failing checks as well as passing ones";
}

// --- alignment ---

std::vector<TreeSpec> Numbers(int iCount)
{
  // The item at position n holds the number n, so path /57 holds 57 and no two items are equal.
  // That leaves the alignment one clear partner for each unchanged item.
  std::vector<TreeSpec> list;
  for (int i = 1; i <= iCount; ++i) list.push_back(D(i));
  return list;
}

struct Expected
{
  DifferenceKind kind;
  std::string currentPath;  // "" when absent
  std::string baselinePath; // "" when absent
};

// Keeps the order of the result, so comparing summaries also checks the order in which differences
// are reported.
std::vector<Expected> Summary(const DiffResult& iResult)
{
  std::vector<Expected> summary;
  for (const Difference& difference : iResult.differences)
    summary.push_back({difference.kind, difference.current.path, difference.baseline.path});
  return summary;
}

// std::vector's comparison finds this by argument-dependent lookup, so it has to stay in the
// namespace of Expected.
bool operator==(const Expected& iLeft, const Expected& iRight)
{
  return iLeft.kind == iRight.kind && iLeft.currentPath == iRight.currentPath && iLeft.baselinePath == iRight.baselinePath;
}

// GoogleTest finds this by name and signature and uses it to print a failed comparison; without it
// the struct would appear as raw bytes.
void PrintTo(const Expected& iExpected, std::ostream* ioOut)
{
  *ioOut << kexstats::KindName(iExpected.kind) << " [" << iExpected.currentPath << "] [" << iExpected.baselinePath << "]";
}

// --- program types: their own IsSameAs decides their pairs ---

// A program type whose own check fails every pair, and one whose check passes every pair of
// its type: neither's verdict shows in its content or children.
template <unsigned char kVerdict>
class FixedCheckItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Fixed"); }

protected:
  // Looks only at the type name; content and children play no part. An item of another type gives
  // 0 even when kVerdict is 1.
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override
  {
    return iBaseline.TypeName() == TypeName() ? kVerdict : 0;
  }
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  // The same for each item, so a pair has no content difference to report and a failed check has
  // to show as OwnCheck.
  const KEXString Content() override { return KEXString("same"); }
};

TEST(DiffEngineProgramTypes, APairIsJudgedByItsTypesOwnCheck)
{
  const auto failing = [] { return new FixedCheckItem<0>; };
  const auto passing = [] { return new FixedCheckItem<1>; };
  struct Case
  {
    const char* description;
    TreeSpec current;
    TreeSpec baseline;
    std::vector<Expected> expected;
    std::vector<LibraryView> views;
  };
  // Where the failing type holds an s item, /1 fails by its own check and is reported first, /1/1
  // is equal, and the number at /1/1/1 lies below an s item, where the library's check does not
  // look. In the last row the passing check covers its whole subtree, so even the child count, 1
  // against 2, is marked BelowTypedItem and the verdict stays true.
  const Case cases[] = {
    {"a content that Strict compares", Root({Strict("a")}), Root({Strict("b")}), {{DifferenceKind::Content, "/1", "/1"}},
     {LibraryView::Compared}},
    {"a content that Group does not compare", Root({Group("a")}), Root({Group("b")}), {{DifferenceKind::Content, "/1", "/1"}},
     {LibraryView::ContentIgnored}},
    {"a number below Strict", Root({Strict("a", {D(1)})}), Root({Strict("a", {D(2)})}),
     {{DifferenceKind::Number, "/1/1", "/1/1"}}, {LibraryView::Compared}},
    {"Strict below an s item, where no check looks", Root({S("x", {Strict("a")})}), Root({S("x", {Strict("b")})}),
     {{DifferenceKind::Content, "/1/1", "/1/1"}}, {LibraryView::BelowTypedItem}},
    {"a check that fails with nothing to show", Root({D(1), Custom(failing)}), Root({D(1), Custom(failing)}),
     {{DifferenceKind::OwnCheck, "/2", "/2"}}, {LibraryView::Compared}},
    {"the failure shown before what is below it", Root({Custom(failing, {S("x", {D(1)})})}), Root({Custom(failing, {S("x", {D(2)})})}),
     {{DifferenceKind::OwnCheck, "/1", "/1"}, {DifferenceKind::Number, "/1/1/1", "/1/1/1"}},
     {LibraryView::Compared, LibraryView::BelowTypedItem}},
    {"a check that passes whatever is below", Root({Custom(passing, {D(1)})}), Root({Custom(passing, {D(2), D(3)})}),
     {{DifferenceKind::ChildCount, "/1", "/1"}, {DifferenceKind::Number, "/1/1", "/1/1"},
      {DifferenceKind::OnlyInBaseline, "", "/1/2"}},
     {LibraryView::BelowTypedItem, LibraryView::BelowTypedItem, LibraryView::BelowTypedItem}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.description);
    auto current = Build(c.current);
    auto baseline = Build(c.baseline);
    // Runs before the capture below begins, so that capture holds only what DiffTrees lets out
    // while it calls the types' own checks.
    const bool library = LibrarySays(*current, *baseline);
    CoutCapture output;
    const DiffResult result = kexstats::DiffTrees(*current, *baseline);
    EXPECT_EQ("", output.Text()) << "the types' own checks print nothing of the engine's";
    EXPECT_EQ(c.expected, Summary(result));
    std::vector<LibraryView> views;
    for (const Difference& difference : result.differences) views.push_back(difference.view);
    EXPECT_EQ(c.views, views);
    EXPECT_EQ(library, result.verdict);
  }
}

TEST(DiffEngineAlignment, InsertionsRemovalsAndChangesInAListOf200ShowAsThemselves)
{
  const std::vector<TreeSpec> base = Numbers(200);
  auto with = [&](auto iChange) {
    std::vector<TreeSpec> list = base;
    iChange(list);
    return Root(list);
  };
  const DifferenceKind count = DifferenceKind::ChildCount;
  // Indexes in the edits count from 0 and paths from 1: an insertion at begin() + 56 appears as
  // /57, an erased begin() + 99 as /100. A changed length puts a ChildCount at / before the rest.
  // In the last row one removal and one insertion leave 200 items on both sides, so there is no
  // ChildCount, and index 150 of the shortened list becomes /151.
  struct Case
  {
    const char* description;
    TreeSpec current;
    std::vector<Expected> expected;
  } cases[] = {
    {"one inserted item", with([](auto& l) { l.insert(l.begin() + 56, D(1000)); }),
     {{count, "/", "/"}, {DifferenceKind::OnlyInCurrent, "/57", ""}}},
    {"one removed item", with([](auto& l) { l.erase(l.begin() + 99); }),
     {{count, "/", "/"}, {DifferenceKind::OnlyInBaseline, "", "/100"}}},
    {"inserted first and last", with([](auto& l) { l.insert(l.begin(), S("x")); l.push_back(S("y")); }),
     {{count, "/", "/"}, {DifferenceKind::OnlyInCurrent, "/1", ""}, {DifferenceKind::OnlyInCurrent, "/202", ""}}},
    {"one changed value is a pair, not a removal and an insertion", with([](auto& l) { l[9] = D(0.5); }),
     {{DifferenceKind::Number, "/10", "/10"}}},
    {"an inserted label before a changed number: an insertion and a change, not a type mismatch",
     with([](auto& l) { l[56] = D(-57); l.insert(l.begin() + 56, S("new")); }),
     {{count, "/", "/"}, {DifferenceKind::OnlyInCurrent, "/57", ""}, {DifferenceKind::Number, "/58", "/57"}}},
    {"a removal and a later insertion keep the items between paired",
     with([](auto& l) { l.erase(l.begin() + 9); l.insert(l.begin() + 150, D(-1)); }),
     {{DifferenceKind::OnlyInBaseline, "", "/10"}, {DifferenceKind::OnlyInCurrent, "/151", ""}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.description);
    const DiffResult result = Diff(c.current, Root(base));
    EXPECT_EQ(c.expected, Summary(result));
    // Empty means the default budget was enough to align a list of 200, so the paths above come
    // from the alignment and not from positions.
    EXPECT_TRUE(result.pairedByPosition.empty());
    EXPECT_FALSE(result.verdict);
  }
}

TEST(DiffEngineAlignment, PositionalPairingIsOfferedAndUsedWhenTheBudgetRunsOut)
{
  // An insertion and a changed last item: aligning the stretch between them needs edits.
  std::vector<TreeSpec> inserted = Numbers(200);
  inserted.insert(inserted.begin() + 56, D(1000));
  inserted.back() = D(-200);
  // The two ways into pairing by position: chosen by the option, or fallen back to when an
  // alignment budget of 100 does not cover the list. Both have to give the same differences.
  for (const bool askForPositions : {true, false})
  {
    SCOPED_TRACE(askForPositions ? "asked for" : "over budget");
    DiffOptions options;
    if (askForPositions)
      options.pairing = Pairing::Positional;
    else
      options.alignmentBudgetPerList = 100;
    // The count asserted below is one ChildCount at /, 201 against 200, then the 144 pairs from
    // /57 to /200, then /201 alone.
    const DiffResult result = Diff(Root(inserted), Root(Numbers(200)), options);
    // By position every item from /57 on differs from its partner, and /201 has none.
    ASSERT_EQ(1u + 144u + 1u, result.differences.size());
    EXPECT_EQ(DifferenceKind::Number, result.differences[1].kind);
    EXPECT_EQ("/57", result.differences[1].current.path);
    EXPECT_EQ((Expected{DifferenceKind::OnlyInCurrent, "/201", ""}), Summary(result).back());
    // Names only lists where the budget ran out, so a fallback can be told from a pairing that was
    // asked for.
    EXPECT_EQ(askForPositions ? std::vector<std::string>{} : std::vector<std::string>{"/"}, result.pairedByPosition);
  }
}

TEST(DiffEngineAlignment, ItemsFollowTheirPartnersAfterAShiftWhenTheCountsAreEqual)
{
  // One item moved from the front to the back: the check pairs by position and fails, the
  // alignment shows one removal, one insertion and pairs the rest across the shift.
  const TreeSpec baseline = Root({S("a"), S("b", {D(1)}), S("c")});
  // Baseline a at /1 has gone to /3, so b is paired as /1 with /2 and c as /2 with /3. Both lists
  // hold three items, so no ChildCount appears.
  const TreeSpec current = Root({S("b", {D(2)}), S("c"), S("a")});
  const DiffResult result = Diff(current, baseline);
  const std::vector<Expected> expected = {{DifferenceKind::OnlyInBaseline, "", "/1"},
                                          {DifferenceKind::Number, "/1/1", "/2/1"},
                                          {DifferenceKind::OnlyInCurrent, "/3", ""}};
  EXPECT_EQ(expected, Summary(result));
  EXPECT_EQ(LibraryView::BelowTypedItem, result.differences[1].view);
  EXPECT_TRUE(result.differences[0].CheckedByLibrary());
  // The baseline path is added because the two sides stand at different places. In the lines
  // below, the removed item has no s item before it and so no label, while the one at /3 is
  // labelled by c in front of it, not by its own text.
  EXPECT_EQ("/1/1 (\"b\", baseline /2/1)", kexstats::LabelledPath(result.differences[1]));
  EXPECT_EQ("/1", kexstats::LabelledPath(result.differences[0]));
  EXPECT_EQ("/3 (\"c\")", kexstats::LabelledPath(result.differences[2]));
}

// --- places, values and labels ---

TEST(DiffEngineDifferences, CarryBothSidesTheLabelAndWhetherTheCheckLooks)
{
  // Positions used by the rows below: /1 volume, /2 the number, /3 bbox with three numbers, /4 a
  // nested root, /5 a Group with a PickedObject. An s item labels what follows it in its list, so
  // bbox is also the label of /4 and /5 and reaches what lies in them.
  const TreeSpec base = Root({S("volume"), D(12873.5), S("bbox", {D(1), D(2), D(3)}), Root({S("x")}, "inner"),
                              Group("g", {P("Face.1")})},
                             "demo");
  auto with = [&](auto iChange) {
    TreeSpec tree = base;
    iChange(tree);
    return tree;
  };
  struct Case
  {
    const char* description;
    TreeSpec current;
    DifferenceKind kind;
    std::string path;
    std::string label;
    LibraryView view;
    std::string currentValue;
    std::string baselineValue;
  } cases[] = {
    {"a number after its label", with([](TreeSpec& t) { t.children[1] = D(12874.5); }),
     DifferenceKind::Number, "/2", "volume", LibraryView::Compared, "12874.5", "12873.5"},
    {"a number below a labelled s item", with([](TreeSpec& t) { t.children[2].children[1] = D(2.5); }),
     DifferenceKind::Number, "/3/2", "bbox", LibraryView::BelowTypedItem, "2.5", "2"},
    {"the root's content", with([](TreeSpec& t) { t.text = "Demo"; }),
     DifferenceKind::Content, "/", "", LibraryView::ContentIgnored, "Demo", "demo"},
    {"a nested root's content", with([](TreeSpec& t) { t.children[3].text = "other"; }),
     DifferenceKind::Content, "/4", "bbox", LibraryView::ContentIgnored, "other", "inner"},
    {"a string in a nested root, three levels down", with([](TreeSpec& t) { t.children[3].children[0] = S("y"); }),
     DifferenceKind::String, "/4/1", "bbox", LibraryView::Compared, "y", "x"},
    {"a type in a program's own item", with([](TreeSpec& t) { t.children[4].children[0] = S("Face.1"); }),
     DifferenceKind::Type, "/5/1", "bbox", LibraryView::Compared, "Face.1", "Face.1"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.description);
    const DiffResult result = Diff(c.current, base);
    ASSERT_EQ(1u, result.differences.size());
    const Difference& difference = result.differences[0];
    EXPECT_EQ(c.kind, difference.kind);
    EXPECT_EQ(c.path, difference.current.path);
    EXPECT_EQ(c.path, difference.baseline.path);
    EXPECT_EQ(c.label, difference.label);
    EXPECT_EQ(c.view, difference.view);
    EXPECT_EQ(c.currentValue, difference.current.value);
    EXPECT_EQ(c.baselineValue, difference.baseline.value);
    // With exactly one difference, the verdict follows from its view alone: false when the
    // library's check compares that place, true otherwise.
    EXPECT_EQ(c.view == LibraryView::Compared, !result.verdict);
  }
}

TEST(DiffEngineDifferences, NumbersCarryTheirDeltasAndOneSidedItemsTheirSize)
{
  // The absolute delta is 0.5 and the relative one 0.5 / 2 = 0.25, divided by the larger
  // magnitude. These values are exact in binary, so plain equality works.
  const DiffResult numbers = Diff(Root({D(2)}), Root({D(1.5)}));
  ASSERT_EQ(1u, numbers.differences.size());
  EXPECT_EQ(2, numbers.differences[0].currentNumber);
  EXPECT_EQ(1.5, numbers.differences[0].baselineNumber);
  EXPECT_EQ(0.5, numbers.differences[0].absoluteDelta);
  EXPECT_EQ(0.25, numbers.differences[0].relativeDelta);
  EXPECT_EQ("d", numbers.differences[0].current.type);

  // The surplus item holds a number and an s item that itself holds a number, which makes
  // itemsBelow 3 without the item itself. Index 0 is the ChildCount of the root.
  const DiffResult extra = Diff(Root({D(1), S("group", {D(1), S("a", {D(2)})})}), Root({D(1)}));
  ASSERT_EQ(2u, extra.differences.size());
  EXPECT_EQ(DifferenceKind::OnlyInCurrent, extra.differences[1].kind);
  EXPECT_EQ(3, extra.differences[1].itemsBelow);
  EXPECT_EQ(LibraryView::BelowMismatch, extra.differences[1].view);
  EXPECT_FALSE(extra.differences[1].baseline.present);

  const DiffResult belowTyped = Diff(Root({S("g", {D(1)})}), Root({S("g")}));
  ASSERT_EQ(2u, belowTyped.differences.size());
  EXPECT_EQ(DifferenceKind::ChildCount, belowTyped.differences[0].kind);
  EXPECT_EQ(LibraryView::BelowTypedItem, belowTyped.differences[0].view) << "an s item's check ignores its children";
  EXPECT_EQ(LibraryView::BelowTypedItem, belowTyped.differences[1].view);
  EXPECT_TRUE(belowTyped.verdict);
}

TEST(ItemCount, CountsTheWholeTreeOrStopsJustPastTheLimit)
{
  // Seven items, two of them with children of their own.
  const std::unique_ptr<KEXStatsTreeDataItem> tree = Build(Root({D(1), S("g", {D(1), S("a", {D(2)})}), P("f")}));
  struct Row
  {
    std::size_t atMost;
    std::size_t counted;
  };
  // The count includes the item asked about and stops at atMost + 1. A limit of 3 gives 4, which
  // says only that the tree holds more than 3. SIZE_MAX serves as no limit.
  for (const Row& row : {Row{SIZE_MAX, 7}, Row{7, 7}, Row{6, 7}, Row{3, 4}, Row{0, 1}})
    EXPECT_EQ(row.counted, KEXStatsTreeItemAccess::CountItems(*tree, row.atMost)) << "at most " << row.atMost;
  EXPECT_EQ(1u, KEXStatsTreeItemAccess::CountItems(KEXStatsTreeItemAccess::ChildAt(*tree, 3)));
}

TEST(DiffEngineDifferences, NothingBelowATypeMismatchIsPaired)
{
  // The texts are equal but the numbers below, 1 and 2, are not. If the children were paired, a
  // second difference would appear.
  const DiffResult result = Diff(Root({S("a", {D(1)})}), Root({P("a", {D(2)})}));
  ASSERT_EQ(1u, result.differences.size());
  EXPECT_EQ(DifferenceKind::Type, result.differences[0].kind);
  EXPECT_EQ("s", result.differences[0].current.type);
  EXPECT_EQ("PickedObject", result.differences[0].baseline.type);
}

TEST(DiffEngineDifferences, DescribeDifferenceWritesOneEscapedLineForAPerson)
{
  // In the row with control bytes, escape and newline come out as visible text, so a string from a
  // file does not break the line. For the surplus below g the first difference is the ChildCount
  // at /1; the line for the extra item itself is checked after the loop.
  const struct
  {
    const char* description;
    TreeSpec current;
    TreeSpec baseline;
    std::string line; // of the first difference
  } cases[] = {
    {"a string with control bytes", Root({S("\x1B[2J\nforged")}), Root({S("a")}),
     "/1 string: s \"\\x1B[2J\\nforged\" [current] vs s \"a\" [baseline]"},
    {"a number after its label", Root({S("volume"), D(2)}), Root({S("volume"), D(1.5)}),
     "/2 (\"volume\") number: d 2 [current] vs d 1.5 [baseline], abs diff 0.5, rel diff 0.25"},
    {"an item only in the current tree, below a typed item", Root({S("g", {D(1), D(3, {D(4)})})}), Root({S("g", {D(1)})}),
     "/1 children: 2 [current] vs 1 [baseline] of s \"g\" (below a typed item: not compared by the library's check)"},
    {"the root's content", Root({}, "x\ty"), Root({}), "/ root content: \"x\\ty\" [current] vs \"\" [baseline] (not compared by the library's check)"},
    {"a program's own type against s", Root({Group("g")}), Root({S("g")}), "/1 type: Group \"g\" [current] vs s \"g\" [baseline]"},
    {"a program type's content", Root({Group("g")}), Root({Group("h")}),
     "/1 content: Group \"g\" [current] vs Group \"h\" [baseline] (not compared by the library's check)"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.description);
    const DiffResult result = Diff(c.current, c.baseline);
    ASSERT_FALSE(result.differences.empty());
    EXPECT_EQ(c.line, kexstats::DescribeDifference(result.differences[0]));
  }
  const DiffResult oneSided = Diff(Root({S("g", {D(1), D(3, {D(4)})})}), Root({S("g", {D(1)})}));
  ASSERT_EQ(2u, oneSided.differences.size());
  EXPECT_EQ("/1/2 (\"g\") only in current: d 3 (with 1 item below) (below a typed item: not compared by the library's check)",
            kexstats::DescribeDifference(oneSided.differences[1]));
}

// --- options ---

TEST(DiffEngineOptions, LetDifferencesThroughButKeepThemAndTheLibrarysVerdict)
{
  // Against the current tree below, this gives three differences: the number at /1, off by 0.5;
  // the number at /2/1, off by 1 but below an s item; and the string at /3. Only the first and the
  // last count for the library's check.
  const TreeSpec baseline = Root({D(100), S("group", {D(1)}), S("name")});
  const TreeSpec current = Root({D(100.5), S("group", {D(2)}), S("other")});
  struct Case
  {
    const char* description;
    DiffOptions options;
    bool verdict;
    long allowed;
    std::vector<kexstats::Allowance> allowances; // per difference, in order
  };
  auto options = [](double iAbs, double iRel, std::set<std::string> iIgnored, bool iWhole) {
    DiffOptions made;
    made.tolerance.absolute = iAbs;
    made.tolerance.relative = iRel;
    made.ignoredPaths = std::move(iIgnored);
    made.compare = iWhole ? kexstats::Compare::WholeTree : kexstats::Compare::LibraryCheck;
    return made;
  };
  using A = kexstats::Allowance;
  // The absolute limit is inclusive: 0.5 lets a delta of 0.5 through. The relative delta is 0.5 /
  // 100.5, about 0.004975, just inside 0.005. /2/1 matters to the verdict only when the whole tree
  // is compared. Where /2 is ignored, the tolerance of 1 would cover /2/1 too, but the ignored
  // path is what gets recorded. An ignored path covers what lies below it, and /3/ works like /3.
  const Case cases[] = {
    {"no option", options(0, 0, {}, false), false, 0, {A::None, A::None, A::None}},
    {"absolute tolerance reaches", options(0.5, 0, {"/3"}, false), true, 2, {A::Tolerance, A::None, A::IgnoredPath}},
    {"absolute tolerance falls short", options(0.4, 0, {"/3"}, false), false, 1, {A::None, A::None, A::IgnoredPath}},
    {"relative tolerance reaches", options(0, 0.005, {"/3/"}, false), true, 2, {A::Tolerance, A::None, A::IgnoredPath}},
    {"the whole tree counts below typed items", options(0.5, 0, {"/3"}, true), false, 2, {A::Tolerance, A::None, A::IgnoredPath}},
    {"ignoring a subtree", options(1, 0, {"/2", "/3"}, true), true, 3, {A::Tolerance, A::IgnoredPath, A::IgnoredPath}},
    {"ignoring everything", options(0, 0, {"/"}, true), true, 3, {A::IgnoredPath, A::IgnoredPath, A::IgnoredPath}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.description);
    const DiffResult result = Diff(current, baseline, c.options);
    EXPECT_EQ(c.verdict, result.verdict);
    EXPECT_EQ(3, result.found);
    EXPECT_EQ(c.allowed, result.allowed);
    EXPECT_EQ(3 - c.allowed, result.Total());
    std::vector<A> allowances;
    for (const Difference& difference : result.differences) allowances.push_back(difference.allowedBy);
    EXPECT_EQ(c.allowances, allowances);
    EXPECT_EQ(c.options.ignoredPaths.size(), result.ignoredPathsMet.size());
  }
}

TEST(DiffEngineOptions, MaxDifferencesKeepsTheFirstAndCountsThemAll)
{
  DiffOptions options;
  // The limit counts only differences that are not let through. Four are found: /1 is ignored but
  // kept, /2 and /3 fill the limit, and the string at /4 is only counted.
  options.maxDifferences = 2;
  options.ignoredPaths = {"/1"};
  const DiffResult result = Diff(Root({D(1), D(2), D(3), S("x")}), Root({D(4), D(5), D(6), S("y")}), options);
  ASSERT_EQ(3u, result.differences.size()) << "those let through do not take the room of those that count";
  EXPECT_EQ(kexstats::Allowance::IgnoredPath, result.differences[0].allowedBy);
  EXPECT_EQ("/3", result.differences[2].current.path);
  EXPECT_EQ(4, result.found);
  EXPECT_EQ(1, result.allowed);
  // Counts by kind include what was not kept and leave out what was let through, so /1 is not
  // among the 2.
  EXPECT_EQ(2, result.Count(DifferenceKind::Number));
  EXPECT_EQ(1, result.Count(DifferenceKind::String));
}

// --- sizes of number differences ---

TEST(DiffEngineNumberSizes, RelativeSizesFallIntoTheirDecades)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // The relative size is the absolute difference over the larger magnitude: 100 against 110 gives
  // 10 / 110 = 0.091, in decade 14, from 0.01 to 0.1. The -1 is this test's own mark for values
  // that count as equal, NaN against NaN among them; DecadeOf is not called for a size of 0.
  const struct
  {
    double current, baseline;
    int decade; // -1: no difference (relative size 0)
  } cases[] = {
    {1, std::nextafter(1.0, 2.0), 0},          // the last bit: 2.2e-16
    {2, std::nextafter(2.0, 0.0), 0},          // the smallest relative step there is: 1.1e-16
    {1e-320, 2e-320, 15},                      // subnormals: half
    {1, 1 + 1e-15, 1},
    {1, 1 + 3e-9, 7},
    {100, 110, 14},
    {1, 1.5, 15},
    {0, 5, 16},                                // against 0: 1
    {-1, 1, 16},                               // a sign change: 2
    {infinity, 1, 17},
    {infinity, -infinity, 17},
    {nan, 1, 17},
    {0, -0.0, -1},
    {nan, -nan, -1},
    {infinity, infinity, -1},
  };
  for (const auto& c : cases)
  {
    const double relative = kexstats::RelativeDifference(c.current, c.baseline);
    const double reversed = kexstats::RelativeDifference(c.baseline, c.current);
    // The size must not depend on which side is the baseline. NaN needs its own test because it
    // does not equal itself.
    EXPECT_TRUE(relative == reversed || (std::isnan(relative) && std::isnan(reversed))) << c.current << " vs " << c.baseline;
    const int decade = relative == 0 ? -1 : kexstats::DecadeOf(relative);
    EXPECT_EQ(c.decade, decade) << c.current << " vs " << c.baseline << ": " << relative;
  }
  // A bound of a decade is the double nearest its power of ten and lies in the decade it starts.
  const struct
  {
    // Decade n from 1 to 15 starts at 10 to the power n - 16, so 7 starts at 1e-9, and the double
    // just below a bound belongs to the decade before.
    double relative;
    int decade;
    const char* range;
  } bounds[] = {{1e-15, 1, "1e-15 to 1e-14"},          {std::nextafter(1e-15, 0.0), 0, "1e-16 to 1e-15"},
                {1e-9, 7, "1e-9 to 1e-8"},             {std::nextafter(1e-9, 0.0), 6, "1e-10 to 1e-9"},
                {0.1, 15, "1e-1 to 1"},                {std::nextafter(1.0, 0.0), 15, "1e-1 to 1"},
                {1, 16, "1 to 2"},                     {nan, 17, "not finite"}};
  for (const auto& b : bounds)
  {
    EXPECT_EQ(b.decade, kexstats::DecadeOf(b.relative)) << b.relative;
    EXPECT_STREQ(b.range, kexstats::DecadeRange(kexstats::DecadeOf(b.relative)));
  }
}

TEST(DiffEngineNumberSizes, EveryNumberThatCountsIsTalliedByDecadeAndLabelKeptOrNot)
{
  DiffOptions options;
  options.maxDifferences = 1;
  options.ignoredPaths = {"/4"};
  // The limit of 1 and the ignored /4 show that the tally takes in numbers that are not kept but
  // not those let through: of seven differing numbers, six count. The s item with empty text at /8
  // takes over from z, so /9 and /10 have the empty label.
  const DiffResult result =
    Diff(Root({S("x"), D(1 + 3e-9), D(10), D(7.001), S("y"), D(2), S("z", {D(-1)}), S(""), D(1), D(5)}),
         Root({S("x"), D(1), D(10.5), D(7), S("y"), D(3), S("z", {D(1)}), S(""), D(1 + 3e-16), D(4)}), options);
  EXPECT_EQ(1u, result.differences.size() - static_cast<std::size_t>(result.allowed)) << "one kept that counts";
  EXPECT_EQ(1, result.allowed) << "7.001 is on an ignored path";
  ASSERT_EQ(6, result.Count(DifferenceKind::Number));
  EXPECT_EQ(result.Count(DifferenceKind::Number), result.numbers.Count()) << "the one let through is not tallied";
  long expected[kexstats::kDecadeCount] = {};
  expected[0] = 1;  // 1 vs 1+3e-16, which is 1 + one ulp: 2.2e-16
  expected[7] = 1;  // 3e-9
  expected[14] = 1; // 10 vs 10.5: 0.048
  expected[15] = 2; // 2 vs 3, 5 vs 4
  expected[16] = 1; // -1 vs 1, below a typed item: it counts all the same
  for (int decade = 0; decade < kexstats::kDecadeCount; ++decade)
    EXPECT_EQ(expected[decade], result.numbers.byDecade[decade]) << kexstats::DecadeRange(decade);

  const std::vector<kexstats::LabelChange>& labels = result.numbers.largestByLabel;
  ASSERT_EQ(4u, labels.size());
  // Ranked by each label's largest relative delta: z 2, y 1/3, the empty label 0.2 from 5 against
  // 4, x 0.048 from 10 against 10.5. The ignored /4 is left out, so x counts 2 and not 3.
  const struct
  {
    const char* label;
    long count;
    const char* path;
  } ranked[] = {{"z", 1, "/7/1"}, {"y", 1, "/6"}, {"", 2, "/10"}, {"x", 2, "/3"}};
  for (std::size_t at = 0; at < labels.size(); ++at)
  {
    EXPECT_EQ(ranked[at].label, labels[at].label) << at;
    EXPECT_EQ(ranked[at].count, labels[at].count) << at;
    EXPECT_EQ(ranked[at].path, labels[at].largest.current.path) << at;
    EXPECT_EQ(ranked[at].label, labels[at].largest.label) << at;
    if (at > 0)
    {
      EXPECT_TRUE(kexstats::LargerChange(labels[at - 1].largest, labels[at].largest)) << at;
    }
  }
  EXPECT_EQ(-1, labels[0].largest.currentNumber);
  EXPECT_EQ(2, labels[0].largest.relativeDelta);

  DiffOptions fewLabels;
  // Labels are ranked before the list is cut: a is met first, but its 0.5 is the smallest, behind
  // b with 0.75 and c with 0.67.
  fewLabels.maxLabels = 2;
  const DiffResult capped = Diff(Root({S("a"), D(1), S("b"), D(1), S("c"), D(1)}), Root({S("a"), D(2), S("b"), D(4), S("c"), D(3)}),
                                 fewLabels);
  ASSERT_EQ(2u, capped.numbers.largestByLabel.size());
  EXPECT_EQ("b", capped.numbers.largestByLabel[0].label);
  EXPECT_EQ("c", capped.numbers.largestByLabel[1].label);
}

TEST(DiffEngineNumberSizes, RankingPutsNotFiniteFirstThenBySizeThenByLabelAndPath)
{
  const auto change = [](double iRelative, double iAbsolute, const char* iLabel, const char* iPath) {
    Difference difference;
    difference.relativeDelta = iRelative;
    difference.absoluteDelta = iAbsolute;
    difference.label = iLabel;
    difference.current.path = iPath;
    return difference;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // In ranking order.
  const std::vector<Difference> order = {change(nan, nan, "b", "/1"),  change(nan, infinity, "a", "/1"),
                                         change(2, 1, "a", "/2"),      change(0.5, 3, "z", "/1"),
                                         change(0.5, 1, "a", "/9"),    change(0.5, 1, "b", "/1"),
                                         change(0.5, 1, "b", "/2"),    change(1e-16, 1e-300, "", "/1")};
  // All 64 pairs are tried, so the order has to be strict: an item does not rank before itself, as
  // std::sort demands of a comparison. The list lets each key decide in turn: an absolute NaN
  // before infinity despite its label, 3 before 1 despite label z, label a before b despite path
  // /9, and last the path.
  for (std::size_t a = 0; a < order.size(); ++a)
    for (std::size_t b = 0; b < order.size(); ++b)
      EXPECT_EQ(a < b, kexstats::LargerChange(order[a], order[b])) << a << " before " << b;
}

TEST(DiffEngineLabels, LabelledNumbersNameEachNumberAsTheEngineLabelsIt)
{
  // Over random pairs: each number difference's label is the one LabelledNumbers gives at its path.
  RandomTrees random(20261225);
  int checked = 0;
  for (int pair = 0; pair < 20000; ++pair)
  {
    const TreeSpec baselineSpec = random.Tree();
    auto current = Build(random.Mutated(baselineSpec));
    auto baseline = Build(baselineSpec);
    const DiffResult result = kexstats::DiffTrees(*current, *baseline);
    std::map<std::string, std::string> labelAt;
    for (const kexstats::LabelledNumber& number : kexstats::LabelledNumbers(*current)) labelAt[number.path] = number.label;
    for (const Difference& difference : result.differences)
    {
      if (difference.kind != DifferenceKind::Number) continue;
      // Stops before the map's operator[] could add an empty label for a missing path, which would
      // match an unlabelled difference.
      ASSERT_EQ(1u, labelAt.count(difference.current.path)) << difference.current.path;
      EXPECT_EQ(labelAt[difference.current.path], difference.label) << difference.current.path;
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
}

TEST(DiffEngineLabels, AnOrdinalCountsTheNumbersOfItsLabelAndIgnoresInsertionsElsewhere)
{
  // Writes label#ordinal@path=value, so a#2@/4=3.000000 is the second number under label a.
  const auto names = [](const TreeSpec& iSpec) {
    auto tree = Build(iSpec);
    std::vector<std::string> listed;
    for (const kexstats::LabelledNumber& number : kexstats::LabelledNumbers(*tree))
      listed.push_back(number.label + "#" + std::to_string(number.ordinal) + "@" + number.path + "=" + std::to_string(number.value));
    return listed;
  };
  // An s item labels what follows it in its list and what lies below it.
  const std::vector<std::string> nested = {"#1@/1=1.000000",   "a#1@/3=2.000000",     "a#2@/4=3.000000", "g#1@/5/1=4.000000",
                                           "g#2@/5/2=5.000000", "g#3@/5/2/1=7.000000", "g#4@/6=6.000000"};
  // Ordinals follow the tree with a parent before its children: under g come 4, 5, the 7 held by
  // 5, then 6, which stands after g in the outer list. Number 1 has no s item in front and gets
  // the empty label.
  EXPECT_EQ(nested, names(Root({D(1), S("a"), D(2), D(3), S("g", {D(4), D(5, {D(7)})}), D(6)})));
  EXPECT_EQ((std::vector<std::string>{"#1@/1=1.000000", "a#1@/3=2.000000", "a#2@/4=3.000000"}),
            names(Root({D(1), S("a"), D(2), D(3)})));
  // Putting b and 9 in front moves a's numbers from /3 and /4 to /5 and /6, while their names stay
  // a#1 and a#2.
  EXPECT_EQ((std::vector<std::string>{"#1@/1=1.000000", "b#1@/3=9.000000", "a#1@/5=2.000000", "a#2@/6=3.000000"}),
            names(Root({D(1), S("b"), D(9), S("a"), D(2), D(3)})))
    << "numbers under a are named as before, whatever is inserted under b in front";
}

TEST(DiffEnginePaths, NormalisePathAcceptsPositionPathsOnly)
{
  // Positions start at 1, so /0 is refused, and so is a number too large for a 32-bit int. Leading
  // zeros and one closing slash are dropped.
  const struct
  {
    const char* given;
    const char* normalised; // null: refused
  } cases[] = {{"/", "/"},     {"/3", "/3"},   {"/3/", "/3"},  {"/03/1", "/3/1"}, {"", nullptr},
               {"3/1", nullptr}, {"/0", nullptr}, {"/a", nullptr}, {"//1", nullptr}, {"/1/-2", nullptr},
               {"/99999999999", nullptr}};
  for (const auto& c : cases)
  {
    // Set beforehand, so that a refused path can be seen to leave the output argument untouched.
    std::string normalised = "unchanged";
    EXPECT_EQ(c.normalised != nullptr, kexstats::NormalisePath(c.given, normalised)) << c.given;
    EXPECT_EQ(c.normalised ? c.normalised : "unchanged", normalised) << c.given;
  }
}

// --- depth ---

// A chain of s items iDepth deep below a root, the deepest holding iLast; built without recursion.
std::unique_ptr<KEXStatsTreeDataTree> Chain(int iDepth, double iLast)
{
  auto root = std::make_unique<KEXStatsTreeDataTree>();
  KEXStatsTreeDataItem* parent = root.get();
  // Adds iDepth - 1 s items, each inside the one before; with the number added after the loop, the
  // deepest path has iDepth positions.
  for (int level = 1; level < iDepth; ++level)
  {
    KEXStatsTreeDataItem* child = KEXStatsTreeDataItem_s::New("level");
    parent->AddChild(child);
    parent = child;
  }
  parent->AddChild(KEXStatsTreeDataItem_d::New(iLast));
  return root;
}

TEST(DiffEngineDepth, ADeepChainIsComparedOnASmallStack)
{
#if defined(KEXSTATS_BUILT_WITH_ASAN) || defined(KEXSTATS_BUILT_WITH_TSAN)
  // A tenth of the full depth, yet still too deep for a recursion with one call frame per level:
  // 256 KiB over 20000 levels leaves about 13 bytes for each.
  const int depth = 20000;
#else
  const int depth = KEXSTATS_RUNNING_ON_VALGRIND() ? 20000 : 200000;
#endif
  auto current = Chain(depth, 1);
  auto baseline = Chain(depth, 2);
  DiffResult result;
  pthread_attr_t attributes;
  ASSERT_EQ(0, pthread_attr_init(&attributes));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 256 * 1024));
  // pthread_create takes a plain function and one untyped argument, so the lambda captures nothing
  // and gets the trees and the place for the result through this struct.
  struct Job
  {
    KEXStatsTreeDataItem* current;
    KEXStatsTreeDataItem* baseline;
    DiffResult* result;
  } job{current.get(), baseline.get(), &result};
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(
                 &thread, &attributes,
                 [](void* iJob) -> void* {
                   Job& job = *static_cast<Job*>(iJob);
                   *job.result = kexstats::DiffTrees(*job.current, *job.baseline);
                   return nullptr;
                 },
                 &job));
  // Has to come before result is read and before job and the trees go out of scope, since the
  // thread works on them through pointers.
  ASSERT_EQ(0, pthread_join(thread, nullptr));
  pthread_attr_destroy(&attributes);
  // The path asserted below keeps the first eight and the last eight positions: at a depth of
  // 200000 it says 199984 more in between.
  ASSERT_EQ(1u, result.differences.size());
  // Bounded as kexstats show prints it, so that the path costs the same at any depth.
  EXPECT_EQ("/1/1/1/1/1/1/1/1/..." + std::to_string(depth - 16) + " more.../1/1/1/1/1/1/1/1", result.differences[0].current.path);
  EXPECT_EQ("level", result.differences[0].label);
  EXPECT_TRUE(result.verdict) << "below the first s item the check does not look";
}
} // namespace
