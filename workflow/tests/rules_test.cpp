// Tests of the rules file and the verdict it feeds: parsing with every mistake named at its
// place, patterns, number pairs under each kind of rule, selectors, the caller's options over
// the rules, the whole tree against the library's narrower check, and variant baselines.
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeRules.h"
#include "KEXStatsTreeVariants.h"

#include "KEXStatsTreeRulesCheck.h"

#include "cout_capture.h"
#include "corpus_files.h"
#include "scratch_dir.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace workflow = kexstats::workflow;
using kexstats::Compare;
using workflow::OutcomeKind;

// Exercises rules from their text to the verdict. Most tests turn TOML text into Rules with
// Parsed, build two small trees from specs, and pass both to Judged, which runs ComparePair and
// returns the differences with what let each one through. Positions in a tree count from 1, and a
// number takes its label from the s item in front of it, which the expected paths and label rules
// rest on. The tests of variants and of reading rules from a directory work on scratch files
// instead. The path here is only a name for messages, as ParseRules gets the text itself.
const std::string kPath = "/b/kexstats.toml";

workflow::Rules Parsed(const std::string& iText)
{
  workflow::Rules rules;
  const workflow::Outcome parsed = workflow::ParseRules(kPath, iText, rules);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  EXPECT_TRUE(parsed.Ok()) << parsed.cause;
  return rules;
}

// The verdict on two trees under iRules, for the file iFileName.
workflow::PairVerdict Judged(const TreeSpec& iCurrent, const TreeSpec& iBaseline, const workflow::Rules& iRules,
                             std::optional<Compare> iCompare = std::nullopt, const std::string& iFileName = "p.stats")
{
  auto current = BuildTree(iCurrent);
  auto baseline = BuildTree(iBaseline);
  workflow::Judgement judgement;
  // Left empty, the choice between the whole tree and the library's check falls to the rules; a
  // given value overrides them.
  judgement.compare = iCompare;
  // A pointer, so the rules must outlive the comparison; a temporary passed as iRules lasts until
  // the end of the caller's full expression, which is long enough.
  judgement.rules = &iRules;
  judgement.fileName = iFileName;
  // Declared before the call and alive until the return, so that it covers all of ComparePair.
  CoutCapture quiet;
  return workflow::ComparePair(*current, *baseline, judgement);
}

// --- parsing ---

TEST(RulesFile, ReadsSelectorsAndActionsWithTheLineOfEachRule)
{
  const workflow::Rules rules = Parsed("# tolerances of the mesh tests\n"
                                       "[[rule]]\n"
                                       "label = \"wall time [s]\"\n"
                                       "ignore = true\n"
                                       "\n"
                                       "[[rule]]\n"
                                       "file = \"Mesh.*.stats\"\n"
                                       "label = \"* [mm]\"\n"
                                       "rel = 1e-9\n"
                                       "abs = 0\n"
                                       "ulps = 4\n"
                                       "\n"
                                       "[[rule]]\n"
                                       "type = \"root\"\n"
                                       "path = \"/3/\"\n"
                                       "compare = \"library\"\n");
  ASSERT_EQ(3u, rules.rules.size());
  EXPECT_EQ(kPath, rules.path);
  // The digest has 16 characters; the last check of this test shows that it changes with the text.
  EXPECT_EQ(16u, rules.digest.size());
  const workflow::Rule& first = rules.rules[0];
  // A rule is named by the bare file name and line, while parse errors give the full path.
  EXPECT_EQ("kexstats.toml:2", first.where);
  EXPECT_EQ("wall time [s]", first.label.value_or(""));
  EXPECT_TRUE(first.ignore);
  // A selector that is not given stays empty and puts no condition on the item.
  EXPECT_FALSE(first.file || first.type || first.path);
  const workflow::Rule& second = rules.rules[1];
  EXPECT_EQ("kexstats.toml:6", second.where);
  EXPECT_EQ("Mesh.*.stats", second.file.value_or(""));
  EXPECT_EQ(1e-9, second.tolerance.relative);
  EXPECT_EQ(0.0, second.tolerance.absolute);
  EXPECT_EQ(4u, second.tolerance.ulps);
  const workflow::Rule& third = rules.rules[2];
  EXPECT_EQ("/3", third.path.value_or("")) << "normalised";
  EXPECT_TRUE(third.libraryCompare);
  EXPECT_TRUE(Parsed("").rules.empty()) << "an empty file holds no rule";
  EXPECT_TRUE(Parsed("rule = []\n").rules.empty()) << "nor does an empty list of rules";
  EXPECT_NE(rules.digest, Parsed("").digest);
}

TEST(RulesFile, EveryMistakeIsNamedWithItsFileLineAndColumn)
{
  const struct
  {
    const char* what;
    std::string text;
    std::string error; // after "/b/kexstats.toml:"
  } cases[] = {
    {"a misspelt key", "[[rule]]\nlable = \"x\"\nignore = true\n",
     "2:1: unknown key 'lable' in a rule: selectors are label, file, type and path; actions ignore, abs, rel, ulps and "
     "compare"},
    {"a key beside the rules", "threshold = 1\n", "1:1: unknown key 'threshold': a rules file holds [[rule]] tables only"},
    {"a table instead of an array of tables", "[rule]\nignore = true\n", "1:2: write each rule as a [[rule]] table"},
    {"TOML that does not parse", "[[rule]]\nlabel = \"open\n", "2:"},
    {"a rule without an action", "[[rule]]\nlabel = \"x\"\n",
     "1:1: a rule needs an action: ignore = true, abs, rel, ulps or compare = \"library\""},
    {"ignore beside another action", "[[rule]]\nignore = true\nabs = 1\n",
     "1:1: a rule with ignore = true lets everything it selects through, so it takes no other action"},
    {"ignore = false alone", "[[rule]]\nignore = false\n", "1:1: a rule needs an action"},
    {"a pattern ending in a backslash", "[[rule]]\nlabel = 'x\\'\nignore = true\n",
     "2:1: label \"x\\\\\" is not a pattern: it ends in a lone '\\'"},
    {"a backslash before a plain character", "[[rule]]\ntype = 'd\\d'\nignore = true\n",
     "2:1: type \"d\\\\d\" is not a pattern: a '\\' stands only before '*', '?' or '\\'"},
    {"a file pattern with a slash", "[[rule]]\nfile = \"sub/*.stats\"\nignore = true\n",
     "2:1: file matches a file name of the baseline directory, which has no '/'"},
    {"a label that is no text", "[[rule]]\nlabel = 3\nignore = true\n", "2:1: label needs a text in double quotes"},
    {"a position path from 0", "[[rule]]\npath = \"/0\"\nignore = true\n",
     "2:1: path needs a position path such as \"/3\" or \"/2/1\" (positions from 1)"},
    {"a negative tolerance", "[[rule]]\nabs = -1e-9\n", "2:1: abs needs a finite number of at least 0, such as 1e-9"},
    {"a tolerance in quotes", "[[rule]]\nrel = \"1e-9\"\n", "2:1: rel needs a finite number of at least 0"},
    {"an infinite tolerance", "[[rule]]\nrel = inf\n", "2:1: rel needs a finite number of at least 0"},
    {"not a number", "[[rule]]\nabs = nan\n", "2:1: abs needs a finite number of at least 0"},
    {"ulps that are not whole", "[[rule]]\nulps = 1.5\n", "2:1: ulps needs a whole number of at least 0, such as 4"},
    {"negative ulps", "[[rule]]\nulps = -2\n", "2:1: ulps needs a whole number of at least 0"},
    {"ignore that is no flag", "[[rule]]\nignore = \"yes\"\n", "2:1: ignore needs true or false"},
    {"another comparison", "[[rule]]\ncompare = \"whole\"\n", "2:1: compare can only be \"library\""},
    {"a mistake in a later rule", "[[rule]]\nignore = true\n\n[[rule]]\nlabel = \"a\"\nulps = 1\nwhat = 2\n",
     "7:1: unknown key 'what' in a rule"},
    {"bytes that are not UTF-8", "[[rule]]\nlabel = \"\xff\"\n", "2:"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    workflow::Rules rules;
    // One rule put in beforehand lets the last check tell rules left alone from rules emptied by
    // the failed parse.
    rules.rules.resize(1);
    const workflow::Outcome parsed = workflow::ParseRules(kPath, c.text, rules);
    EXPECT_EQ(OutcomeKind::BadRules, parsed.kind);
    // Finding the text at position 0 means that the message begins with it; what follows is free.
    EXPECT_EQ(0u, parsed.cause.find(kPath + ":" + c.error)) << parsed.cause;
    EXPECT_EQ(1u, rules.rules.size()) << "the rules are left as they were";
  }
}

TEST(RulesFile, IsReadFromTheBaselineDirectoryWhenThere)
{
  ScratchDir dir;
  workflow::Rules rules;
  // A missing rules file is no error, and the empty path tells it apart from an empty file.
  EXPECT_TRUE(workflow::ReadRules(dir.Path(), rules).Ok()) << "no rules file: no rules";
  EXPECT_TRUE(rules.rules.empty());
  EXPECT_EQ("", rules.path);
  dir.Write("kexstats.toml", "[[rule]]\nignore = true\n");
  // The slash added to the directory must not be doubled in the path that the rules keep.
  ASSERT_TRUE(workflow::ReadRules(dir.Path() + "/", rules).Ok());
  EXPECT_EQ(dir.File("kexstats.toml"), rules.path);
  EXPECT_EQ(1u, rules.rules.size());
  // Now the file is there but wrong, which must be an error and not count as having no rules.
  dir.Write("kexstats.toml", "[[rule]]\nignore = 1\n");
  const workflow::Outcome bad = workflow::ReadRules(dir.Path(), rules);
  EXPECT_EQ(OutcomeKind::BadRules, bad.kind);
  EXPECT_EQ(dir.File("kexstats.toml") + ":2:1: ignore needs true or false", bad.cause);
}

// --- patterns ---

TEST(RulesPatterns, StarsQuestionMarksAndEscapesMatchWholeTexts)
{
  // Brackets are plain characters here, not a set, since labels carry units: "[mm]" does not match
  // "m". The blank in "* [mm]" must be there as well, so a bare "[mm]" fails, and "Mesh.*.stats"
  // needs two dots, so "Mesh.stats" fails. A star may stand for nothing, a question mark may not.
  const struct
  {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
    {"* [mm]", "bounding box height [mm]", true},
    {"* [mm]", "bounding box height [m]", false},
    {"* [mm]", "[mm]", false},
    {"*[mm]", "[mm]", true},
    {"[mm]", "m", false},
    {"wall time [s]", "wall time [s]", true},
    {"wall time [s]", "wall time [s] ", false},
    {"Mesh.*.stats", "Mesh.Refine.Levels.stats", true},
    {"Mesh.*.stats", "Mesh.stats", false},
    {"?", "", false},
    {"?", "x", true},
    {"a*b*c", "aXbYbZc", true},
    {"a*b*c", "aXbYbZ", false},
    {"*", "", true},
    {"", "", true},
    {"", "x", false},
    {"\\*", "*", true},
    {"\\*", "x", false},
    {"\\?x", "?x", true},
    {"a\\\\b", "a\\b", true},
    {"**a", "ba", true},
    {"*\xc3\xa9", "caf\xc3\xa9", true},
  };
  for (const auto& c : cases)
  {
    // CheckGlob returns "" for a good pattern; this makes sure that the match below is tried on
    // patterns that a rules file would accept.
    EXPECT_EQ("", workflow::CheckGlob(c.pattern)) << c.pattern;
    EXPECT_EQ(c.matches, workflow::GlobMatches(c.pattern, c.text)) << c.pattern << " on " << c.text;
  }
}

// --- number pairs under each kind of rule ---

TEST(RulesNumbers, APairMatchesWhenWithinAnyToleranceItsRuleGives)
{
  // The smallest positive double, about 4.9e-324, for pairs that lie across zero.
  const double kMin = std::numeric_limits<double>::denorm_min();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  // The next double above 1, 2^-52 or about 2.2e-16 away, which is well within the 1e-15 of the
  // abs and rel cases.
  const double kOneUp = std::nextafter(1.0, 2.0);
  const double kTwoUp = std::nextafter(kOneUp, 2.0);
  // Reaching one of the given tolerances is enough, and a bound itself counts as reached. The
  // smallest subnormals of both signs are 2 steps apart, as 0 and -0 count as one value; their
  // difference divided by their size is 2, so rel = 1 falls short and rel = 2 reaches. From 1.0 to
  // 1.5 it is 2^51 steps, far over 1000. NaN and infinity against another value get through no
  // tolerance, however large, so ulps = 1 does not join infinity to the largest double.
  const struct
  {
    const char* what;
    double current;
    double baseline;
    const char* rule; // the action of a rule on the label "x [mm]"; "" for no rule
    bool passes;
  } cases[] = {
    {"equal values need no rule", 2.5, 2.5, "", true},
    {"0 and -0 are equal", 0.0, -0.0, "", true},
    {"two NaNs are equal", kNaN, kNaN, "", true},
    {"the last bit fails without a rule", kOneUp, 1.0, "", false},
    {"one ulp within abs", kOneUp, 1.0, "abs = 1e-15", true},
    {"one ulp within rel", kOneUp, 1.0, "rel = 1e-15", true},
    {"one ulp within ulps = 1", kOneUp, 1.0, "ulps = 1", true},
    {"two ulps beyond ulps = 1", kTwoUp, 1.0, "ulps = 1", false},
    {"two ulps within ulps = 2", 1.0, kTwoUp, "ulps = 2", true},
    {"across zero: the smallest subnormals are 2 ulps apart", kMin, -kMin, "ulps = 2", true},
    {"across zero, beyond 1 ulp", kMin, -kMin, "ulps = 1", false},
    {"across zero within abs", kMin, -kMin, "abs = 1e-323", true},
    {"across zero, rel 1 is short", kMin, -kMin, "rel = 1", false},
    {"across zero, rel 2 reaches", kMin, -kMin, "rel = 2", true},
    {"zero and the smallest subnormal", 0.0, kMin, "ulps = 1", true},
    {"the largest subnormal and the smallest normal", std::nextafter(DBL_MIN, 0.0), DBL_MIN, "ulps = 1", true},
    {"any of the tolerances reaches", 1.0, 1.5, "abs = 0.1\nrel = 0.5\nulps = 1", true},
    {"none of the tolerances reaches", 1.0, 1.5, "abs = 0.1\nrel = 0.2\nulps = 1000", false},
    {"NaN against a number", kNaN, 1.0, "abs = 1e300\nrel = 1e300\nulps = 9000000000000000000", false},
    {"infinity against the largest double", kInf, DBL_MAX, "ulps = 1\nrel = 1", false},
    {"infinity against a number, rel", kInf, 1.0, "rel = 1e-9", false},
    {"infinity against minus infinity", kInf, -kInf, "rel = 2", false},
    {"the largest doubles of both signs, abs", DBL_MAX, -DBL_MAX, "abs = 1e308", false},
    {"ignore lets any pair through", kNaN, 1.0, "ignore = true", true},
    {"a number the library compares is no matter of compare = library", kOneUp, 1.0, "compare = \"library\"", false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The action goes under a label that fits the tree built below; an empty action gives an empty
    // rules text instead of a rule without an action, which would not parse.
    const std::string text = *c.rule ? std::string("[[rule]]\nlabel = \"* [mm]\"\n") + c.rule + "\n" : std::string();
    const workflow::Rules rules = Parsed(text);
    const workflow::PairVerdict verdict =
      Judged(Root({S("box height [mm]"), D(c.current)}), Root({S("box height [mm]"), D(c.baseline)}), rules);
    EXPECT_EQ(c.passes, verdict.passed);
    for (const kexstats::Difference& difference : verdict.differences.differences)
    {
      // Equal pairs leave no difference to look at, and those that fail are not marked as let
      // through by a rule.
      if (difference.allowedBy == kexstats::Allowance::Rule)
      {
        EXPECT_EQ("kexstats.toml:1", difference.rule);
      }
    }
  }
}

// --- selectors ---

TEST(RulesSelectors, EachSelectorGivenMustMatch)
{
  // Top-level positions: "height [mm]" is /1 and its number /2, "count" /3 and its number /4,
  // "box" /5 with a number below it that has a child of its own.
  const TreeSpec baseline = Root({S("height [mm]"), D(1), S("count"), D(7), S("box", {D(3, {S("note")})})}, "Run 7");
  // Four differences: 1 to 1.5 at /2, 7 to 8 at /4, the text at /5/1/1 and the root's content.
  const TreeSpec current = Root({S("height [mm]"), D(1.5), S("count"), D(8), S("box", {D(3, {S("other")})})}, "Run 8");
  // The counts follow from those four. type = "d" with abs = 1 takes both numbers, since 0.5 and 1
  // are within 1. compare = "library" takes the text below "box" and the root's content, which the
  // library's check does not look at. The path /5 covers the text below it, but with the label
  // "count" added nothing fits both selectors.
  const struct
  {
    const char* what;
    std::string rules;
    std::string fileName;
    long letThrough;
  } cases[] = {
    {"no rule", "", "p.stats", 0},
    {"a label pattern", "[[rule]]\nlabel = \"* [mm]\"\nabs = 1\n", "p.stats", 1},
    {"a label that names no item", "[[rule]]\nlabel = \"weight\"\nabs = 1\n", "p.stats", 0},
    {"a file pattern that matches", "[[rule]]\nfile = \"p.*\"\nignore = true\n", "p.stats", 4},
    {"a file pattern that does not", "[[rule]]\nfile = \"q.*\"\nignore = true\n", "p.stats", 0},
    {"a type, on either side", "[[rule]]\ntype = \"d\"\nabs = 1\n", "p.stats", 2},
    {"the root as root", "[[rule]]\ntype = \"root\"\nignore = true\n", "p.stats", 1},
    {"a path and what is below it", "[[rule]]\npath = \"/5\"\nignore = true\n", "p.stats", 1},
    {"a path with a label that does not match there", "[[rule]]\npath = \"/5\"\nlabel = \"count\"\nignore = true\n", "p.stats", 0},
    {"compare = library for what the library does not see", "[[rule]]\ncompare = \"library\"\n", "p.stats", 2},
    {"the first rule that lets one through names it",
     "[[rule]]\nlabel = \"count\"\nabs = 0.5\n[[rule]]\nlabel = \"count\"\nabs = 2\n", "p.stats", 1},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const workflow::Rules rules = Parsed(c.rules);
    const workflow::PairVerdict verdict = Judged(current, baseline, rules, std::nullopt, c.fileName);
    // The number found stays at 4 under each set of rules: a rule marks a difference as allowed
    // and does not remove it.
    EXPECT_EQ(4, verdict.differences.found);
    EXPECT_EQ(c.letThrough, verdict.differences.allowed);
    EXPECT_EQ(c.letThrough == 4, verdict.passed);
  }
  // The numbers under "count" differ by 1, so the first rule selects the item but cannot let it
  // through with 0.5, and the second does with 2. Selecting an item therefore does not stop the
  // search.
  const workflow::PairVerdict named =
    Judged(current, baseline, Parsed("[[rule]]\nlabel = \"count\"\nabs = 0.5\n\n[[rule]]\nlabel = \"count\"\nabs = 2\n"));
  for (const kexstats::Difference& difference : named.differences.differences)
  {
    if (difference.label == "count")
    {
      EXPECT_EQ("kexstats.toml:5", difference.rule);
    }
  }
}

// A rule by label keeps hiding the item it names when an item is inserted in front; a
// position path then names another item.
TEST(RulesSelectors, RulesByLabelSurviveAnInsertionInFront)
{
  // The time is the third item, so both the label rule and the path /3 reach it.
  const TreeSpec baseline = Root({S("name"), S("wall time [s]"), D(1.25), S("volume"), D(7)});
  const TreeSpec current = Root({S("name"), S("wall time [s]"), D(1.75), S("volume"), D(7)});
  // Two items in front move the time from /3 to /5. Both trees get them, so the insertion itself
  // is no difference.
  const TreeSpec insertedBaseline = Root({S("inserted"), D(0), S("name"), S("wall time [s]"), D(1.25), S("volume"), D(7)});
  const TreeSpec insertedCurrent = Root({S("inserted"), D(0), S("name"), S("wall time [s]"), D(2.5), S("volume"), D(7)});
  const workflow::Rules byLabel = Parsed("[[rule]]\nlabel = \"wall time [s]\"\nignore = true\n");
  const workflow::Rules byPath = Parsed("[[rule]]\npath = \"/3\"\nignore = true\n");
  EXPECT_TRUE(Judged(current, baseline, byLabel).passed);
  EXPECT_TRUE(Judged(current, baseline, byPath).passed);
  EXPECT_TRUE(Judged(insertedCurrent, insertedBaseline, byLabel).passed);
  const workflow::PairVerdict moved = Judged(insertedCurrent, insertedBaseline, byPath);
  EXPECT_FALSE(moved.passed) << "/3 is now the s item \"name\"";
  // The time is the one difference left, now at /5 where the path rule no longer reaches; ASSERT
  // guards the index below.
  ASSERT_EQ(1u, moved.differences.differences.size());
  EXPECT_EQ("/5", moved.differences.differences[0].current.path);
}

// --- the verdict ---

// What the library's check does not look at: below an s label, an extra child, a type change
// below a d, two levels down, the root's content.
struct NestedChange
{
  const char* what;
  TreeSpec current;
};

// The texts and numbers sit at /1 to /3, with "box" at /3 holding 10 at /3/1 and "inner" at /3/2,
// whose 20 is at /3/2/1. The changes below touch one place each.
const TreeSpec kNestedBaseline = Root({S("alpha"), D(1.5, {S("unit")}), S("box", {D(10), S("inner", {D(20)})})}, "Run 7");

std::vector<NestedChange> NestedChanges()
{
  // In order, the places changed are /3/1, a new child under /1, the child of /2, /3/2/1 and the
  // root itself.
  return {
    {"a value under an s label", Root({S("alpha"), D(1.5, {S("unit")}), S("box", {D(11), S("inner", {D(20)})})}, "Run 7")},
    {"an extra child", Root({S("alpha", {D(3)}), D(1.5, {S("unit")}), S("box", {D(10), S("inner", {D(20)})})}, "Run 7")},
    {"a type change below a d", Root({S("alpha"), D(1.5, {P("unit")}), S("box", {D(10), S("inner", {D(20)})})}, "Run 7")},
    {"two levels down", Root({S("alpha"), D(1.5, {S("unit")}), S("box", {D(10), S("inner", {D(21)})})}, "Run 7")},
    {"the root's content", Root({S("alpha"), D(1.5, {S("unit")}), S("box", {D(10), S("inner", {D(20)})})}, "Run 8")},
  };
}

TEST(PairVerdict, NestedChangesFailTheWholeTreeAndPassTheLibrarysCheck)
{
  // Without rules and without a caller's choice, the whole tree is compared.
  const workflow::Rules none;
  const workflow::Rules library = Parsed("[[rule]]\ncompare = \"library\"\n");
  for (const NestedChange& change : NestedChanges())
  {
    SCOPED_TRACE(change.what);
    const workflow::PairVerdict whole = Judged(change.current, kNestedBaseline, none);
    EXPECT_FALSE(whole.passed);
    // The verdict carries the library's result beside its own, so one call gives both even when
    // they disagree.
    EXPECT_TRUE(whole.libraryPassed);
    EXPECT_EQ(Compare::WholeTree, whole.compare);
    // The note has to begin with these words; position 0 is compared, not mere presence.
    EXPECT_EQ(0u, workflow::LibraryCheckNote(whole).find("the library's check alone would have passed"));
    const workflow::PairVerdict asked = Judged(change.current, kNestedBaseline, none, Compare::LibraryCheck);
    EXPECT_TRUE(asked.passed);
    // When the library's check was asked for, the two results cannot disagree and there is nothing
    // to note.
    EXPECT_EQ("", workflow::LibraryCheckNote(asked));
    const workflow::PairVerdict ruled = Judged(change.current, kNestedBaseline, library);
    EXPECT_TRUE(ruled.passed);
    // A library rule does not make the comparison blind: the differences are still found and
    // listed, each as allowed.
    EXPECT_EQ(ruled.differences.found, ruled.differences.allowed) << "each named with its rule";
    EXPECT_FALSE(Judged(change.current, kNestedBaseline, library, Compare::WholeTree).passed)
      << "the caller's choice wins over the rules";
  }
}

// Sets up its own Judgement because Judged has no parameter for the caller's options.
TEST(PairVerdict, TheCallersToleranceComesFirstAndTheRulesTakeTheRest)
{
  const workflow::Rules rules = Parsed("[[rule]]\nlabel = \"b\"\nabs = 1\n");
  auto current = BuildTree(Root({S("a"), D(1.25), S("b"), D(2.5)}));
  auto baseline = BuildTree(Root({S("a"), D(1), S("b"), D(2)}));
  workflow::Judgement judgement;
  // The number under "a" is off by 0.25 and within 0.3; the one under "b" is off by 0.5, beyond
  // 0.3 but within the rule's 1.
  judgement.options.tolerance.absolute = 0.3;
  judgement.rules = &rules;
  judgement.fileName = "p.stats";
  CoutCapture quiet;
  const workflow::PairVerdict verdict = workflow::ComparePair(*current, *baseline, judgement);
  EXPECT_TRUE(verdict.passed);
  // The library's check has no part in the rules, so it fails on "b" although the verdict passes.
  EXPECT_FALSE(verdict.libraryPassed);
  EXPECT_EQ(0u, workflow::LibraryCheckNote(verdict).find("the library's check alone would have failed"));
  ASSERT_EQ(2u, verdict.differences.differences.size());
  // Differences come in tree order, /2 and then /4, and the caller's tolerance is credited before
  // any rule is tried.
  EXPECT_EQ(kexstats::Allowance::Tolerance, verdict.differences.differences[0].allowedBy);
  EXPECT_EQ(kexstats::Allowance::Rule, verdict.differences.differences[1].allowedBy);
  EXPECT_EQ("kexstats.toml:1", verdict.differences.differences[1].rule);
  // The relative difference is 0.5 / 2.5 = 0.2, so the divisor here is the current value and not
  // the baseline's 2, which would give 0.25.
  EXPECT_EQ("/4 (\"b\") number: d 2.5 [current] vs d 2 [baseline], abs diff 0.5, rel diff 0.2 (let through by the rule at "
            "kexstats.toml:1)",
            kexstats::DescribeDifference(verdict.differences.differences[1]));
}

// --- variants ---

TEST(Variants, NamesAndTheChoiceOfTheBaseline)
{
  EXPECT_EQ("part.linux-gcc12.stats", workflow::VariantFileName("part.stats", "linux-gcc12"));
  EXPECT_EQ("part.stats", workflow::VariantFileName("part.stats", ""));
  EXPECT_EQ("notes.x", workflow::VariantFileName("notes", "x"));
  EXPECT_EQ("part.stats", workflow::GenericNameOf("part.linux-gcc12.stats"));
  // Only the last part before the extension is taken as the variant, so a generic name may hold
  // dots itself.
  EXPECT_EQ("a.b.stats", workflow::GenericNameOf("a.b.c.stats"));
  // In order: no second dot, nothing before the variant, an empty variant, a blank in the variant,
  // and another extension.
  for (const char* name : {"part.stats", ".x.stats", "part..stats", "part.a b.stats", "part.x.txt"})
    EXPECT_EQ("", workflow::GenericNameOf(name)) << name;
  EXPECT_EQ("", workflow::CheckVariantName("linux-gcc12_O2+fma"));
  EXPECT_EQ("", workflow::CheckVariantName(""));
  // A dot has to be refused because the name could not be read back: with "a.b", part.a.b.stats
  // would give part.a.stats as its generic name.
  for (const char* variant : {"a.b", "a/b", "a b", ".."})
    EXPECT_NE("", workflow::CheckVariantName(variant)) << variant;

  ScratchDir dir;
  dir.Write("part.stats", "P|\n");
  const workflow::BaselineChoice generic = workflow::ChooseBaseline(dir.Path(), "part.stats", "gcc");
  EXPECT_EQ(dir.File("part.stats"), generic.path);
  EXPECT_FALSE(generic.variantUsed);
  EXPECT_EQ("the generic baseline (there is no part.gcc.stats)", generic.Description());
  // Being there is what counts: the choice does not look at the contents of either file.
  dir.Write("part.gcc.stats", "G|\n");
  const workflow::BaselineChoice variant = workflow::ChooseBaseline(dir.Path(), "part.stats", "gcc");
  EXPECT_EQ(dir.File("part.gcc.stats"), variant.path);
  EXPECT_TRUE(variant.variantUsed);
  EXPECT_EQ("the variant gcc (part.gcc.stats)", variant.Description());
  // Without a variant there was no choice to describe, so the text is empty.
  EXPECT_EQ("", workflow::ChooseBaseline(dir.Path(), "part.stats", "").Description());
}

// A variant is written only when the current file differs from the generic baseline; when it
// does not, a variant file that would hide the generic one goes.
TEST(Variants, PromotionWritesAVariantOnlyWhenItDiffersFromTheGenericBaseline)
{
  ScratchDir dir;
  const std::string generic = "G|\ns|g|||\n";
  const std::string drifted = "G|\ns|h|||\n";
  // Writes the bytes as the current file in out/ and promotes them into in/. The steps below share
  // the directory, so each starts from the files the one before left, with a new Promotion of its
  // own.
  const auto promote = [&](const std::string& iBytes, const std::string& iVariant, workflow::Promotion& oPromotion) {
    const std::string current = dir.Write("out/p.stats", iBytes);
    workflow::Outcome outcome = oPromotion.StageFor(current, dir.File("in"), "p.stats", iVariant);
    if (outcome.Ok()) outcome = oPromotion.Commit();
    EXPECT_TRUE(outcome.Ok()) << outcome.cause;
  };
  // Puts a file into in/ first, so that the baseline directory exists when the first promotion is
  // staged.
  dir.Write("in/.keep", "");
  workflow::Promotion first;
  promote(generic, "gcc", first);
  // Although a variant was asked for, there is no generic baseline to differ from.
  EXPECT_EQ(dir.File("in/p.stats"), first.BaselinePath()) << "no generic baseline yet: it becomes the generic one";
  EXPECT_EQ(workflow::PromotionResult::New, first.Result());
  workflow::Promotion same;
  // Equal to the generic baseline, so that file stands and nothing is written under the variant's
  // name.
  promote(generic, "gcc", same);
  EXPECT_EQ(workflow::PromotionResult::Unchanged, same.Result());
  EXPECT_FALSE(std::ifstream(dir.File("in/p.gcc.stats")).good()) << "no variant for the generic bytes";
  workflow::Promotion drift;
  promote(drifted, "gcc", drift);
  // The bytes differ now, so they go to the variant, and the generic baseline keeps its own, as
  // checked below.
  EXPECT_EQ(dir.File("in/p.gcc.stats"), drift.BaselinePath());
  EXPECT_EQ(drifted, ReadBytes(dir.File("in/p.gcc.stats")));
  EXPECT_EQ(generic, ReadBytes(dir.File("in/p.stats")));
  workflow::Promotion back;
  promote(generic, "gcc", back);
  // Leaving the old variant in place would let ChooseBaseline go on picking it over the generic
  // file that now fits.
  EXPECT_EQ(dir.File("in/p.gcc.stats"), back.VariantRemoved());
  EXPECT_FALSE(std::ifstream(dir.File("in/p.gcc.stats")).good()) << "the variant that would hide the generic one is gone";
  workflow::Promotion plain;
  // The same bytes that became a variant above now replace the generic baseline, since no variant
  // is named.
  promote(drifted, "", plain);
  EXPECT_EQ(dir.File("in/p.stats"), plain.BaselinePath()) << "without a variant the generic baseline is written";
}

TEST(Variants, RedundantVariantsAreThoseThatHoldTheirGenericBaselinesBytes)
{
  // One file for each way out: a.gcc holds the bytes of a.stats, a.clang does not, b.gcc has no
  // generic baseline and c.stats is no variant.
  ScratchDir dir;
  dir.Write("a.stats", "A|\n");
  dir.Write("a.gcc.stats", "A|\n");
  dir.Write("a.clang.stats", "A2|\n");
  dir.Write("b.gcc.stats", "B|\n");
  dir.Write("c.stats", "C|\n");
  // The names are given unsorted on purpose of the lookup, which needs sorted names and must do
  // the sorting itself.
  const std::vector<workflow::RedundantVariant> redundant =
    workflow::RedundantVariants(dir.Path(), {"c.stats", "a.gcc.stats", "a.stats", "a.clang.stats", "b.gcc.stats"});
  ASSERT_EQ(1u, redundant.size());
  EXPECT_EQ("a.gcc.stats", redundant[0].name);
  EXPECT_EQ("a.stats", redundant[0].generic);
}
// --- the fuzz target's property, over its corpus and over the texts of the tests above ---

class RulesCorpus : public ::testing::TestWithParam<std::string>
{
};

TEST_P(RulesCorpus, HoldsTheFuzzTargetsProperty)
{
  // The parameter is the path of one corpus file, and "" means that the property holds, so a
  // failure prints what went wrong.
  EXPECT_EQ("", KEXStatsTreeCheckRulesText(ReadBytes(GetParam())));
}

// The directory is listed when the tests are registered, so a file added to the corpus becomes a
// test of its own without a change here.
INSTANTIATE_TEST_SUITE_P(Fuzz, RulesCorpus, ::testing::ValuesIn(PathsInDirectory(KEXSTATS_RULES_CORPUS_DIR)), CorpusTestName);

TEST(RulesFuzzProperty, HoldsForNumbersAtTheirEdges)
{
  // The smallest subnormal and the largest double, a value that needs 17 digits to be told from
  // its neighbours, the largest signed 64-bit integer, a label with escapes, and zero as the
  // lowest count of ulps allowed.
  for (const char* text : {"[[rule]]\nabs = 5e-324\n", "[[rule]]\nrel = 1.7976931348623157e308\n",
                           "[[rule]]\nabs = 0.1\nrel = 0.30000000000000004\n", "[[rule]]\nulps = 9223372036854775807\n",
                           "[[rule]]\nlabel = \"tab\\there \\u00e9\"\nabs = 0\n", "[[rule]]\nulps = 0\n"})
    EXPECT_EQ("", KEXStatsTreeCheckRulesText(text)) << text;
}
} // namespace
