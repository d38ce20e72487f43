// Tests of the baseline check with directories given by the test: verdicts with and without
// options, the messages a test author reads, the refusal to compare a file with itself, first
// runs, update modes and their refusal in CI.
#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeRunRecord.h"

#include "child_process.h"
#include "cout_capture.h"
#include "report_lines.h"
#include "scratch_dir.h"
#include "test_text.h"
#include "tree_builders.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using kexstats::BaselineCheckOptions;
using kexstats::BaselineCheckResult;

const char* const kUpdate = "KEXSTATS_UPDATE_BASELINES";
const char* const kName = "t.stats";

// The run fixture most cases start from.
const std::string& kBase = kRunFixtureFile;

// Hidden files beside the current files, such as a temporary file left behind; the run records'
// folder (.kexstats) is not one.
std::size_t HiddenFilesIn(const std::string& iDirectory)
{
  // Each comparison adds 0 or 1 to the count. The records' folder is left out by its exact name,
  // so another hidden name beginning with .kexstats would still be counted.
  std::size_t hidden = 0;
  for (const std::string& name : ListDirectory(iDirectory)) hidden += name[0] == '.' && name != ".kexstats";
  return hidden;
}

std::string Canonical(const std::string& iPath)
{
  // The weak form also takes a path whose last parts do not exist yet. It gives the spelling that
  // the accept command prints, which differs from the path given when the scratch directory lies
  // behind a symbolic link.
  return fs::weakly_canonical(iPath).string();
}

// A scratch directory with out/ and in/, options pointing at them, and the current tree read
// from stats text.
class BaselineCheckTest : public ::testing::Test
{
protected:
  // An update mode inherited from the shell would let a failing check write its baseline and pass,
  // so it is cleared before each case. CI is left alone, because it is looked at only when an
  // update is asked for; the cases that need an update to happen clear it themselves.
  void SetUp() override
  {
    ::unsetenv(kUpdate);
    fs::create_directory(mOut);
    fs::create_directory(mIn);
    mOptions.outputDirectory = mOut;
    mOptions.baselineDirectory = mIn;
  }

  // Runs one whole check the way a test program would: the text is read into a tree by the
  // library, and that tree is compared with whatever stands in the baseline directory. The source
  // file lies beside out/ and in/, not inside them, so it never counts as a current file or a
  // baseline, and each call overwrites it.
  BaselineCheckResult Check(const std::string& iCurrentText, const BaselineCheckOptions& iOptions)
  {
    WriteBytes(mScratch.File("source.stats"), iCurrentText);
    std::unique_ptr<KEXStatsTreeDataTree> current(KEXStatsTreeDataTree::ReadFromFile(mScratch.File("source.stats").c_str()));
    // GoogleTest's ASSERT macros work only in functions that return void, so a fixture that does
    // not read is reported here and the function leaves by the next line instead of using a null
    // tree.
    EXPECT_TRUE(current) << "the fixture does not read";
    if (!current) return BaselineCheckResult();
    return kexstats::CheckAgainstBaseline(*current, kName, iOptions);
  }
  BaselineCheckResult Check(const std::string& iCurrentText) { return Check(iCurrentText, mOptions); }

  std::string BaselinePath() const { return mIn + "/" + kName; }
  std::string CurrentPath() const { return mOut + "/" + kName; }
  // These lines show the two paths as the options spell them, whereas the accept command below
  // shows them resolved; the expected texts must keep the two spellings apart.
  std::string PathLines() const { return "  current file:  " + CurrentPath() + "\n  baseline file: " + BaselinePath() + "\n"; }
  // iMode is the update mode the message suggests: "missing" where there is no baseline yet, "all"
  // where one exists and would have to be replaced. The directories are expected without quotes,
  // so the scratch path must hold only characters that the command leaves bare.
  std::string AcceptLines(const std::string& iMode) const
  {
    return "to accept the current file as the new baseline:\n  ZUL_PQS_OUT=" + Canonical(mOut) +
           " KEXStatsTree_InputPath=" + Canonical(mIn) + " kexstats accept t.stats\n  or run the test with " + kUpdate + "=" +
           iMode + " (not in CI)\n";
  }

  // Declared first because members are initialised in order of declaration: mOut and mIn call File
  // on it in their initialisers. It is also destroyed last, after the paths and options made from
  // it.
  ScratchDir mScratch;
  const std::string mOut = mScratch.File("out");
  const std::string mIn = mScratch.File("in");
  BaselineCheckOptions mOptions;
};

// --- verdicts and messages ---

// The failing check that a test author meets most: one number changed, which the library's
// check reports with no line at all.
TEST_F(BaselineCheckTest, AChangedNumberFailsWithItsLabelledPathBothValuesAndTheAcceptCommand)
{
  // The changed number is the second child and carries the label of the text item before it, which
  // gives /2 ("alpha"). The relative difference is taken against the larger value: 0.25 / 1.75 =
  // 0.142857..., not 0.25 / 1.5.
  WriteBytes(BaselinePath(), kBase);
  const BaselineCheckResult result = Check(Replaced(kBase, "1.5", "1.75"));
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: the library's check failed\n" + PathLines() +
                              "the library's check: failed, printing no report line (a changed string or number prints none)\n"
                              "differences that fail the check: 1 (children aligned on type and content)\n"
                              "  /2 (\"alpha\") number: d 1.75 [current] vs d 1.5 [baseline], abs diff 0.25, rel diff "
                              "0.14285714285714285\n" +
                              AcceptLines("all"));
}

// A tree that differs everywhere gets a message of a bounded size, which says how much is left
// out; the verdict, the counts and the largest differences, in the message, the result and the
// record, cover every difference.
TEST_F(BaselineCheckTest, TheMessageListsABoundedNumberOfDifferencesSayingHowManyMore)
{
  // Both texts start with the root's content and its bar. Each item then brings its own leading
  // line feed, and the closing bar and line feed are added only when the text is used.
  std::string baseline = "R|", current = "R|";
  // The baseline holds 0 to 149 and the current tree even numbers from 1000 to 1298. No value
  // occurs in both, so alignment cannot pair equal items and all 150 pairs differ. Item i differs
  // by i + 1000, at most 149 + 1000 = 1149.
  for (int item = 0; item < 150; ++item)
  {
    baseline += "\nd|" + std::to_string(item) + "||";
    current += "\nd|" + std::to_string(2 * item + 1000) + "||"; // the last differs most
  }
  WriteBytes(BaselinePath(), baseline + "|\n");
  // A limit of 100 leaves 150 - 100 = 50 unlisted and a limit of 10 leaves 140. A limit of 0 means
  // no limit, so all 150 are listed and the sentence about the rest must be absent, which the null
  // pointer stands for.
  const struct
  {
    std::size_t most;
    std::size_t listed;
    const char* more;
  } cases[] = {
    {100, 100, "and 50 more difference(s) not listed here (the first 100 that count and 100 let through are;"},
    {10, 10, "and 140 more difference(s) not listed here (the first 10 that count"},
    {0, 150, nullptr},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.most);
    BaselineCheckOptions options = mOptions;
    options.maxListedDifferences = c.most;
    const BaselineCheckResult result = Check(current + "|\n", options);
    EXPECT_FALSE(result.passed);
    std::size_t listed = 0;
    // Every listed difference here is a changed number, whose line holds this text once, so
    // counting the occurrences counts the listed lines. Searching on from at + 1 moves past the
    // one just found.
    for (std::size_t at = result.message.find(" number: d "); at != std::string::npos; at = result.message.find(" number: d ", at + 1))
      ++listed;
    EXPECT_EQ(c.listed, listed);
    EXPECT_EQ(c.more != nullptr, result.message.find("more difference(s) not listed") != std::string::npos) << result.message;
    if (c.more)
    {
      EXPECT_NE(result.message.find(c.more), std::string::npos) << result.message;
    }
    // From here on the expectations are the same for every limit: shortening the list must not
    // change the count or the largest difference.
    EXPECT_NE(result.message.find("differences that fail the check: 150 ("), std::string::npos) << result.message;
    EXPECT_EQ(1149.0, result.largestAbsoluteDifference);
    // The check leaves its record in the output directory under the stats file's name. It is read
    // back from there, as another program would read it, and not taken from the result.
    kexstats::workflow::CheckRecord record;
    ASSERT_TRUE(kexstats::workflow::ReadCheckRecord(mOut, kName, record).Ok());
    EXPECT_EQ(150, record.failing);
    EXPECT_EQ(1149.0, record.largestAbsolute);
  }
}

// What a record says of the pair it judged: all but the check's own options and when it was made.
auto Judged(const kexstats::workflow::CheckRecord& iRecord)
{
  // One tuple lets a single comparison cover all these fields. A field added to the record is
  // compared only once it is listed here too, so a difference in it would otherwise go unnoticed.
  return std::make_tuple(iRecord.verdict, iRecord.passed, iRecord.variant, iRecord.variantUsed, iRecord.rules.rulesPath,
                         iRecord.rules.rulesDigest, iRecord.failing, iRecord.allowed, iRecord.unseen, iRecord.largestAbsolute,
                         iRecord.largestRelative, iRecord.currentHash, iRecord.baselinePresent, iRecord.baselineHash,
                         iRecord.baselineSize);
}

// A check whose output and baseline hold the same bytes passes without comparing them, under
// a rules file and a variant too; its record is the one that comparing them leaves (a check
// with an ignored path that meets nothing compares them).
TEST_F(BaselineCheckTest, AnUnchangedOutputLeavesTheRecordThatComparingItLeaves)
{
  ::unsetenv("CI");
  // The cases combine rules or none with a variant or none, since both the rules' digest and the
  // variant used are part of the record and have to be filled in on either way through the check.
  const struct
  {
    const char* what;
    const char* rules;
    const char* variant;
  } cases[] = {
    {"plain", nullptr, ""},
    {"under rules", "[[rule]]\ntype = \"d\"\nabs = 1\n\n[[rule]]\npath = \"/1\"\ncompare = \"library\"\n", ""},
    {"a variant", nullptr, "fast"},
    {"both", "[[rule]]\nlabel = \"*\"\nignore = true\n", "fast"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Emptying the directory removes the rules file and the variant's baseline of the case before,
    // which would otherwise still apply to this one.
    fs::remove_all(mIn);
    fs::create_directory(mIn);
    if (c.rules) WriteBytes(mIn + "/kexstats.toml", c.rules);
    // The generic baseline first gets another number. In the variant cases it stays that way, so a
    // check that compared with the wrong file would fail. Without a variant the write below
    // replaces it with the matching text.
    WriteBytes(BaselinePath(), Replaced(kBase, "1.5", "1.25"));
    BaselineCheckOptions options = mOptions;
    options.variant = c.variant;
    WriteBytes(mIn + (*c.variant ? "/t.fast.stats" : "/t.stats"), kBase);
    kexstats::workflow::CheckRecord fast, compared;
    // The bytes agree and no option stands in the way, so this check can take the short way. Its
    // record must be read before the next check, which writes to the same place in the output
    // directory.
    ASSERT_TRUE(Check(kBase, options).passed);
    ASSERT_TRUE(kexstats::workflow::ReadCheckRecord(mOut, kName, fast).Ok());
    // The root has four children, so /9 names nothing and lets nothing through; its only effect is
    // that the trees are really compared.
    options.ignoredPaths = {"/9"};
    ASSERT_TRUE(Check(kBase, options).passed);
    ASSERT_TRUE(kexstats::workflow::ReadCheckRecord(mOut, kName, compared).Ok());
    EXPECT_EQ(Judged(fast), Judged(compared));
    // Equal records alone could both be wrong in the same way. These two lines check that the
    // variant was used exactly when one was asked for, and that a digest is present exactly when
    // there is a rules file.
    EXPECT_EQ(std::string(c.variant).empty(), !fast.variantUsed);
    EXPECT_EQ(c.rules != nullptr, !fast.rules.rulesDigest.empty());
  }
}

// A current file that already holds the bytes is left as it is (the usual run, where the file
// system would cost most of the check); one that changes is replaced whole by another file.
TEST_F(BaselineCheckTest, ACurrentFileIsRewrittenOnlyWhenItsBytesChange)
{
  WriteBytes(BaselinePath(), kBase);
  ASSERT_TRUE(Check(kBase).passed);
  // The file is dated far back by hand, because two checks made within one tick of the file
  // system's clock could leave the same time even if the second had rewritten the file.
  const timespec longAgo[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, CurrentPath().c_str(), longAgo, 0));
  struct stat before;
  ASSERT_EQ(0, ::stat(CurrentPath().c_str(), &before));
  ASSERT_TRUE(Check(kBase).passed);
  struct stat unchanged;
  ASSERT_EQ(0, ::stat(CurrentPath().c_str(), &unchanged));
  EXPECT_EQ(946684800, unchanged.st_mtim.tv_sec) << "rewritten with the same bytes";
  // The inode number tells a file that was left alone from one that was replaced under the same
  // name, also where the bytes are equal.
  EXPECT_EQ(before.st_ino, unchanged.st_ino);
  const std::string changed = Replaced(kBase, "alpha", "beta");
  EXPECT_FALSE(Check(changed).passed);
  struct stat replaced;
  ASSERT_EQ(0, ::stat(CurrentPath().c_str(), &replaced));
  EXPECT_NE(before.st_ino, replaced.st_ino) << "written in place, where a reader may see it half written";
  EXPECT_EQ(ReadBytes(CurrentPath()), changed);
  // Replacing a file whole needs a second file for a moment; none may stay behind in the output
  // directory after the check.
  EXPECT_EQ(HiddenFilesIn(mOut), 0u);
}

// The factory of the test support's "Strict", so that baselines holding it read.
const TestTypeFactory<StrictItem> kStrictFactory;

// A type whose own IsSameAs compares its content: the check's verdict is that IsSameAs, and
// an option lets through only what it is about.
TEST_F(BaselineCheckTest, ATypeThatComparesItsOwnContentIsJudgedByItsOwnCheck)
{
  // Each case builds both trees in memory, because the type under test comes from the test support
  // and is easier to state as a tree than as stats text.
  struct Case
  {
    const char* what;
    TreeSpec current;
    TreeSpec baseline;
    double absTolerance;
    std::vector<std::string> ignored;
    bool passes;
  };
  // The tolerance is 1 and the numbers 1 and 1.5 differ by 0.5, so the number is let through in
  // both tolerance cases. What decides between them is the item's own content, "a" against "b",
  // which no tolerance covers. Ignoring /1 covers the item itself, and so its content.
  const Case cases[] = {
    {"no option, equal", Root({Strict("a", {D(1)})}), Root({Strict("a", {D(1)})}), 0, {}, true},
    {"no option, the content differs", Root({Strict("a")}), Root({Strict("b")}), 0, {}, false},
    {"a tolerance does not let a content through", Root({Strict("a", {D(1)})}), Root({Strict("b", {D(1.5)})}), 1, {}, false},
    {"a tolerance lets a number below it through", Root({Strict("a", {D(1)})}), Root({Strict("a", {D(1.5)})}), 1, {}, true},
    {"an ignored path lets the content through", Root({Strict("a")}), Root({Strict("b")}), 0, {"/1"}, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto baseline = BuildTree(c.baseline);
    // The library writes this baseline itself, so the file has the library's form and the case can
    // fail only on what the trees hold.
    ASSERT_TRUE(baseline->WriteToFile(BaselinePath().c_str()));
    auto current = BuildTree(c.current);
    BaselineCheckOptions options = mOptions;
    options.absTolerance = c.absTolerance;
    options.ignoredPaths = c.ignored;
    const BaselineCheckResult result = kexstats::CheckAgainstBaseline(*current, kName, options);
    EXPECT_EQ(c.passes, result.passed) << result.message;
    // With a tolerance or an ignored path the check may pass where IsSameAs fails, so the two
    // verdicts are compared only in the cases without either.
    if (c.absTolerance == 0 && c.ignored.empty())
    {
      // IsSameAs prints its report to std::cout; the capture keeps those lines out of the test's
      // own output until the block ends.
      CoutCapture quiet;
      EXPECT_EQ(current->IsSameAs(*baseline) == 1, result.passed) << "with no option the verdict is IsSameAs";
    }
    if (!result.passed)
    {
      // Both failing cases differ in the content of the first item, so they share this line, with
      // or without a difference in the number below it.
      EXPECT_NE(result.message.find("/1 content: Strict \"a\" [current] vs Strict \"b\" [baseline]\n"), std::string::npos)
          << result.message;
    }
  }
}

// Differences that the library's check does not look at fail by default, saying that the
// library's check alone would pass; its narrower verdict is an option, and a rule.
TEST_F(BaselineCheckTest, TheWholeTreeIsJudgedByDefaultAndTheLibrarysNarrowerCheckIsAnOption)
{
  WriteBytes(BaselinePath(), kBase);
  // Two changes that the library's check does not look at: a number below the typed item "box", at
  // /3/2, and the content of the root.
  const std::string changed = Replaced(Replaced(kBase, "20|", "21|"), "Run 7", "Run 8");
  const std::string rootLine = "  / root content: \"Run 8\" [current] vs \"Run 7\" [baseline] (not compared by the library's check)";
  // The relative difference is again against the larger value: 1 / 21 = 0.047619...
  const std::string numberLine = "  /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff "
                                 "0.047619047619047616 (below a typed item: not compared by the library's check)";
  const BaselineCheckResult fail = Check(changed);
  EXPECT_FALSE(fail.passed);
  // The message gives both verdicts, since a reader who knows the library's check would otherwise
  // wonder why this one fails. The accept command suggests "all", because the baseline exists.
  EXPECT_EQ(fail.message, "baseline check of t.stats FAILED: the whole tree differs where the library's check does not look\n" +
                            PathLines() +
                            "the library's check: passed\n"
                            "the library's check alone would have passed: what fails lies where it does not look (below an s, d "
                            "or PickedObject item, or in a content); compare = \"library\" judges as it does\n"
                            "differences that fail the check: 2 (children aligned on type and content)\n" +
                            rootLine + "\n" + numberLine + "\n" + AcceptLines("all"));

  BaselineCheckOptions library = mOptions;
  library.compare = kexstats::Compare::LibraryCheck;
  const BaselineCheckResult pass = Check(changed, library);
  EXPECT_TRUE(pass.passed);
  // The same two differences now only warn. The accept command is still printed, so that the
  // baseline can be brought up to date, but without the line about the update mode that a failing
  // check adds.
  EXPECT_EQ(pass.message, "baseline check of t.stats passed\n" + PathLines() +
                            "  options: compare as the library's check\n"
                            "the library's check: passed\n"
                            "warning: differences that the library's check does not see (below an s, d or PickedObject item, "
                            "or in the root's content): 2; the whole-tree comparison fails on them\n" +
                            rootLine + "\n" + numberLine + "\n" +
                            "to accept the current file as the new baseline:\n  ZUL_PQS_OUT=" + Canonical(mOut) +
                            " KEXStatsTree_InputPath=" + Canonical(mIn) + " kexstats accept t.stats\n");

  // A rule with no selector applies to every item of every file, so this one line gives the
  // narrower verdict to the whole directory.
  WriteBytes(mIn + "/kexstats.toml", "[[rule]]\ncompare = \"library\"\n");
  const BaselineCheckResult ruled = Check(changed);
  EXPECT_TRUE(ruled.passed) << ruled.message;
  // Under a rule the differences are let through and name the rule by the line where its [[rule]]
  // stands, here 1. There is no warning and no accept command, unlike the same choice made as an
  // option.
  EXPECT_EQ(ruled.message, "baseline check of t.stats passed\n" + PathLines() + "  rules: " + mIn + "/kexstats.toml (1 rule(s))\n" +
                             "the library's check: passed\n"
                             "let through by the options and rules: 2\n" +
                             rootLine + " (let through by the rule at kexstats.toml:1)\n" + numberLine +
                             " (let through by the rule at kexstats.toml:1)\n");
  // Asking for the whole tree is not the same as leaving the choice open: the check just above
  // left it open and the rules file decided.
  BaselineCheckOptions whole = mOptions;
  whole.compare = kexstats::Compare::WholeTree;
  EXPECT_FALSE(Check(changed, whole).passed) << "the test's own choice wins over the rules file's";
}

// Each option changes the verdict only as far as it says, and the message names it and what
// it let through.
TEST_F(BaselineCheckTest, OptionsDecideTheVerdictAndAreNamed)
{
  WriteBytes(BaselinePath(), kBase);
  // Most cases share this one change, from 1.5 to 1.75, with an absolute difference of 0.25 and a
  // relative one of 0.25 / 1.75, about 0.143. The limits in the cases lie on or around these two
  // numbers.
  const std::string number = Replaced(kBase, "1.5", "1.75");
  const std::string numberLine =
    "/2 (\"alpha\") number: d 1.75 [current] vs d 1.5 [baseline], abs diff 0.25, rel diff 0.14285714285714285";
  struct Case
  {
    const char* what;
    std::string current;
    double abs;
    double rel;
    std::vector<std::string> ignored;
    bool whole; // the whole tree asked for
    bool passes;
    std::vector<std::string> expectedLines; // each a whole line of the message
  };
  // An absolute tolerance of 0.25 lets a difference of exactly 0.25 through, so the limit is
  // inclusive, while 0.2 does not. For the relative one, 0.143 lies within 0.15 and beyond 0.1.
  // Against an infinity the relative difference is infinity divided by infinity, which is not a
  // number and so is within no tolerance.
  const Case cases[] = {
    {"no difference", kBase, 0, 0, {}, false, true, {}},
    {"no difference, every option", kBase, 1, 1, {"/1"}, true, true, {}},
    {"within the absolute tolerance", number, 0.25, 0, {}, false, true,
     {"  options: abs tolerance 0.25",
      "the library's check: failed, printing no report line (a changed string or number prints none)",
      "the library's check alone would have failed: the options and rules let through what it fails on",
      "let through by the options and rules: 1", "  " + numberLine + " (within the tolerance)"}},
    {"beyond the absolute tolerance", number, 0.2, 0, {}, false, false,
     {"baseline check of t.stats FAILED: the library's check failed", "  options: abs tolerance 0.2", "  " + numberLine}},
    {"within the relative tolerance", number, 0, 0.15, {}, false, true,
     {"  options: rel tolerance 0.15", "let through by the options and rules: 1", "  " + numberLine + " (within the tolerance)"}},
    {"beyond the relative tolerance", number, 0, 0.1, {}, false, false, {"  " + numberLine}},
    {"a relative tolerance lets no infinity through", Replaced(kBase, "1.5", "inf"), 0, 1, {}, false, false,
     {"  /2 (\"alpha\") number: d inf [current] vs d 1.5 [baseline], abs diff inf, rel diff nan"}},
    {"an ignored path", number, 0, 0, {"/2"}, false, true,
     {"  options: ignoring /2", "let through by the options and rules: 1", "  " + numberLine + " (at an ignored path)"}},
    {"an ignored path in another place", number, 0, 0, {"/3/"}, false, false, {"  " + numberLine}},
    {"a tolerance lets no type mismatch through", Replaced(kBase, "PickedObject", "s"), 1, 1, {}, false, false,
     {"  [PQS Stats Baseline Check Error]: Data Type mismatch: s [Curr] Vs PickedObject [Baseline]",
      "  /4 (\"box\") type: s \"Face.3\" [current] vs PickedObject \"Face.3\" [baseline]"}},
    {"an ignored subtree, the whole tree asked for", Replaced(kBase, "20|", "21|"), 0, 0, {"/3"}, true, true,
     {"  options: ignoring /3, compare the whole tree", "let through by the options and rules: 1"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    BaselineCheckOptions options = mOptions;
    options.absTolerance = c.abs;
    options.relTolerance = c.rel;
    options.ignoredPaths = c.ignored;
    // Set only where a case asks for it; in the others the choice stays open and the default
    // judges.
    if (c.whole) options.compare = kexstats::Compare::WholeTree;
    const BaselineCheckResult result = Check(c.current, options);
    EXPECT_EQ(result.passed, c.passes) << result.message;
    // No expected line means that nothing differs, and then the message must be empty, even with
    // every option set: the options are named only when there is something to report.
    if (c.expectedLines.empty())
    {
      EXPECT_EQ(result.message, "");
    }
    // A line feed is put before the message so that its first line can be found the same way as
    // the others. With one on both sides of the text, a match is a whole line and not a part of a
    // longer one.
    for (const std::string& line : c.expectedLines)
      EXPECT_NE(("\n" + result.message).find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << result.message;
  }
}

// Children are aligned for the report: one inserted item in a long list is one line, not a
// mismatch at every later position.
TEST_F(BaselineCheckTest, AnInsertedItemShowsAsOneInsertion)
{
  std::string baseline = "R|";
  std::string current = "R|";
  for (int i = 1; i <= 200; ++i)
  {
    const std::string record = "\nd|" + std::to_string(i) + "||";
    baseline += record;
    // The extra item follows the 99th, so it stands at position 100 and the old items 100 to 200
    // move one place on. Paired by position, all of those would differ.
    current += record + (i == 99 ? "\ns|inserted||" : "");
  }
  WriteBytes(BaselinePath(), baseline + "|\n");
  const BaselineCheckResult result = Check(current + "|\n");
  EXPECT_FALSE(result.passed);
  // Two differences are expected: the number of children, 201 against 200, and the inserted item
  // itself. The items after it are paired with their equals and give no line.
  const std::string list = "differences that fail the check: 2 (children aligned on type and content)\n"
                           "  / children: 201 [current] vs 200 [baseline] of root \"R\"\n"
                           "  /100 only in current: s \"inserted\"\n";
  EXPECT_NE(result.message.find(list), std::string::npos) << result.message;
}

// The library's own lines stand in the message as it prints them, and nothing of the check
// reaches std::cout.
TEST_F(BaselineCheckTest, TheLibrarysReportLinesAreCapturedUnchanged)
{
  WriteBytes(BaselinePath(), kBase);
  // Captures everything from here to the end of the test, the reading of the trees included, so
  // any stray output of the check would show in Text().
  CoutCapture output;
  // Dropping the line of "alpha" leaves three children against the baseline's four, which the
  // library reports first. The check's own list goes further and says which child is gone.
  const BaselineCheckResult result = Check(Replaced(Replaced(kBase, "PickedObject", "s"), "s|alpha||\n", ""));
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(output.Text(), "");
  EXPECT_NE(result.message.find("the library's check: failed, printing:\n  " +
                                ReportLines({"Mismatch in number of children (3 [Curr] != 4 [Baseline]) of data type [__RootOfDataTree__]"})),
            std::string::npos)
      << result.message;
  // The path of something that is only in the baseline counts positions in the baseline, where
  // "alpha" is the first child.
  EXPECT_NE(result.message.find("\n  /1 only in baseline: s \"alpha\"\n"), std::string::npos) << result.message;
}

TEST_F(BaselineCheckTest, AnUnreadableBaselineFailsWithTheLibrarysLines)
{
  // The file has the right shape but names a type that no factory makes, so the library gives up
  // on reading it and says why on its own report line.
  WriteBytes(BaselinePath(), "Run 7|\nnosuchtype|x|||\n");
  const BaselineCheckResult result = Check(kBase);
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: the baseline could not be read\n" + PathLines() +
                              "the library reported:\n  [PQS Stats Baseline Check Error]: nosuchtype: No takers for this class name\n"
                              "  " + BaselinePath() + " does not read as a stats file\n" +
                              AcceptLines("all"));
}

// A baseline that reads as another tree than its bytes say fails, whatever the comparison
// would give, with its cause, the place where it departs from the library's form and the fix.
TEST_F(BaselineCheckTest, ABaselineNotInTheLibrarysFormFailsWithItsCauseAndFix)
{
  // The current trees for the malformed numbers hold what the library reads those fields as: 8 for
  // both "8x" and "0x8", and 0 for "banana". Comparing the trees would find no difference, so only
  // the look at the baseline's form can make these cases fail.
  const std::string eight = Replaced(kBase, "1.5", "8");
  const std::string zero = Replaced(kBase, "1.5", "0");
  // This advice belongs to baselines that read but are not in the library's form. The line-end and
  // cut-field causes carry their own advice, so the longer text must be absent there.
  const std::string fix = "Keep git from converting or merging stats files as text with the line '*.stats -text' in "
                          ".gitattributes, and write the baseline again with the library: accept the current file (below) "
                          "once its values are right.\n";
  const struct
  {
    const char* what;
    std::string current;
    std::string baseline;
    std::string why;   // after "FAILED: "
    std::string cause; // a line of the message, after the baseline's path
    bool fix;          // the fix is in the message
  } cases[] = {
    {"CRLF line ends", kBase, WithCrlf(kBase), "the baseline could not be read",
     "has CRLF line ends, the first at byte 7, line 1, column 7 (a line-end conversion, such as git's on checkout): restore "
     "its LF line ends, and keep git from converting stats files with the line '*.stats -text' in .gitattributes",
     false},
    {"cut at the end of the tree", kBase, kBase.substr(0, kBase.size() - 2),
     "the baseline is not in the form the library writes, so what it holds is not what it says",
     "is cut short: it ends at byte 70, line 7, column 21, where the library's form of the tree it reads as goes on for 2 "
     "more byte(s) (was it written to a full disk or under a file size limit?)",
     true},
    {"cut after a child", kBase, kBase.substr(0, kBase.find("s|box|")),
     "the baseline is not in the form the library writes, so what it holds is not what it says", "is cut short: it ends at byte 25, line 3, column 8",
     true},
    {"cut inside a field", kBase, kBase.substr(0, 10), "the baseline could not be read",
     "does not read as a stats file: it is cut short, ending inside a field at byte 10, line 2, column 3, where the library "
     "ends a file with '|' and a line feed (was it written to a full disk?)",
     false},
    {"a number with a letter after it", eight, Replaced(kBase, "1.5", "8x"),
     "the baseline is not in the form the library writes, so what it holds is not what it says",
     "is not in the form the library writes: it departs from it at byte 21, line 3, column 4 (edited by hand?); write it "
     "again with the library",
     true},
    {"a number in hexadecimal", eight, Replaced(kBase, "1.5", "0x8"),
     "the baseline is not in the form the library writes, so what it holds is not what it says",
     "is not in the form the library writes: it departs from it at byte 20, line 3, column 3", true},
    {"a word for a number", zero, Replaced(kBase, "1.5", "banana"),
     "the baseline is not in the form the library writes, so what it holds is not what it says",
     "is not in the form the library writes: it departs from it at byte 20, line 3, column 3", true},
    {"merge-conflict markers after the tree", kBase, kBase + "<<<<<<< HEAD\n=======\n>>>>>>> other\n",
     "the baseline is not in the form the library writes, so what it holds is not what it says",
     "has 35 byte(s) after the end of its tree, from byte 73, line 8, column 1 on, which reading ignores (merge-conflict "
     "markers?)",
     true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    WriteBytes(BaselinePath(), c.baseline);
    const BaselineCheckResult result = Check(c.current);
    EXPECT_FALSE(result.passed);
    // Finding the text at position 0 means that the message starts with it; the line feed at the
    // end makes sure that the reason stops there.
    EXPECT_EQ(0u, result.message.find("baseline check of t.stats FAILED: " + c.why + "\n")) << result.message;
    EXPECT_NE(result.message.find("\n  " + BaselinePath() + " " + c.cause), std::string::npos) << result.message;
    EXPECT_EQ(c.fix, result.message.find(fix) != std::string::npos) << result.message;
    // Even a baseline that cannot be read is answered with the accept command, since writing it
    // again from a good current file is the way out.
    EXPECT_NE(result.message.find(AcceptLines("all")), std::string::npos) << result.message;
  }
}

// Rules beside the baselines let differences through, each named with its rule; the message
// names the rules file.
TEST_F(BaselineCheckTest, RulesBesideTheBaselinesLetDifferencesThroughNamingEachRule)
{
  // The label of the number is replaced along with the text before it, so the baseline holds a
  // timing under a label with square brackets. The rule has to match those brackets as plain
  // characters, although a star in a rule is a pattern.
  WriteBytes(BaselinePath(), Replaced(kBase, "alpha||\nd|1.5|", "wall time [s]||\nd|1.5|"));
  WriteBytes(mIn + "/kexstats.toml", "# timings change from run to run\n[[rule]]\nlabel = \"wall time [s]\"\nignore = true\n\n"
                                     "[[rule]]\nfile = \"t.*\"\nlabel = \"box\"\nrel = 0.1\n");
  // The timing goes from 1.5 to 2.25 and is ignored whatever its size. The number below "box" goes
  // from 20 to 21, and 1 / 21 = 0.048 is within the 0.1 of its rule.
  const std::string current = Replaced(Replaced(kBase, "alpha||\nd|1.5|", "wall time [s]||\nd|2.25|"), "20|", "21|");
  const BaselineCheckResult result = Check(current);
  EXPECT_TRUE(result.passed) << result.message;
  EXPECT_EQ(result.message, "baseline check of t.stats passed\n" + PathLines() + "  rules: " + mIn +
                              "/kexstats.toml (2 rule(s))\n"
                              "the library's check: failed, printing no report line (a changed string or number prints none)\n"
                              "the library's check alone would have failed: the options and rules let through what it fails on\n"
                              "let through by the options and rules: 2\n"
                              "  /2 (\"wall time [s]\") number: d 2.25 [current] vs d 1.5 [baseline], abs diff 0.75, rel diff "
                              "0.3333333333333333 (let through by the rule at kexstats.toml:2)\n"
                              "  /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff "
                              "0.047619047619047616 (below a typed item: not compared by the library's check) (let through by "
                              "the rule at kexstats.toml:6)\n");
  // With 23 against 20 the relative difference is 3 / 23 = 0.130, beyond 0.1, so this one now
  // fails the check. The timing is still ignored, which leaves a count of 1.
  const BaselineCheckResult beyond = Check(Replaced(current, "21|", "23|"));
  EXPECT_FALSE(beyond.passed);
  EXPECT_NE(beyond.message.find("differences that fail the check: 1 (children aligned on type and content)\n  /3/2 (\"box\")"),
            std::string::npos)
      << beyond.message;
}

TEST_F(BaselineCheckTest, ARulesFileThatCannotBeUsedFailsTheCheckAtItsPlace)
{
  // The baseline equals the current tree, so without the rules file this check would pass; the
  // failure comes from the rules alone.
  WriteBytes(BaselinePath(), kBase);
  WriteBytes(mIn + "/kexstats.toml", "[[rule]]\nlabel = \"box\"\nrel = 1e-9\ntolerance = 2\n");
  const BaselineCheckResult result = Check(kBase);
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: the rules file cannot be used: " + mIn +
                              "/kexstats.toml:4:1: unknown key 'tolerance' in a rule: selectors are label, file, type and "
                              "path; actions ignore, abs, rel, ulps and compare\n" +
                              PathLines() + "Correct it, or move it away to check without rules. Nothing was compared or written.\n");
  // The rules are read before the current file is written, so a refused rules file leaves the
  // output directory without it.
  EXPECT_FALSE(fs::exists(CurrentPath()));
}

// A variant's baseline is compared with where it exists, else the generic one; the message
// says which. An update writes the variant only for bytes that differ from the generic one.
TEST_F(BaselineCheckTest, AVariantsBaselineIsComparedWithWhereItExists)
{
  ::unsetenv("CI");
  // Doubles between 1 and 2 are 2^-52 apart, about 2.22e-16, so this is the smallest change
  // upwards that 1.5 can have. With no tolerance given even that fails.
  const std::string drifted = Replaced(kBase, "1.5", "1.500000000000000222"); // the next double, as the library writes it
  WriteBytes(BaselinePath(), kBase);
  BaselineCheckOptions options = mOptions;
  options.variant = "fast";
  const BaselineCheckResult generic = Check(drifted, options);
  EXPECT_FALSE(generic.passed);
  // Falling back to the generic baseline is said in the message, and the accept command still
  // names the variant: accepting would create t.fast.stats and leave the generic file alone.
  EXPECT_NE(generic.message.find("  baseline: the generic baseline (there is no t.fast.stats)\n"), std::string::npos)
      << generic.message;
  EXPECT_NE(generic.message.find("kexstats accept --variant fast t.stats\n"), std::string::npos) << generic.message;

  ::setenv(kUpdate, "all", 1);
  const BaselineCheckResult written = Check(drifted, options);
  ::unsetenv(kUpdate);
  EXPECT_TRUE(written.passed) << written.message;
  // The update follows the variant asked for, not the file that was compared with.
  EXPECT_EQ(ReadBytes(mIn + "/t.fast.stats"), drifted);
  EXPECT_EQ(ReadBytes(BaselinePath()), kBase) << "the generic baseline stays";
  const BaselineCheckResult variant = Check(drifted, options);
  EXPECT_TRUE(variant.passed) << variant.message;
  EXPECT_FALSE(Check(drifted).passed) << "without the variant the generic baseline is compared with";
  EXPECT_TRUE(Check(kBase).passed);
  // Once the variant's baseline exists it alone decides. The current tree equals the generic
  // baseline here, but there is no second try with that file, so the check fails.
  const BaselineCheckResult other = Check(kBase, options);
  EXPECT_FALSE(other.passed);
  EXPECT_NE(other.message.find("\n  baseline file: " + mIn + "/t.fast.stats\n  baseline: the variant fast (t.fast.stats)\n"),
            std::string::npos)
      << other.message;
  // A slash would lead out of the baseline directory when the name becomes part of a file name.
  // The refusal comes before any path is made, so the message has no path lines.
  options.variant = "no/slash";
  EXPECT_EQ(Check(kBase, options).message, "baseline check of t.stats FAILED: the variant 'no/slash' may hold only letters, "
                                           "digits, '-', '_' and '+' (it becomes part of file names)\n");
}

#ifdef KEXSTATS_TOOL_DIR
// The check and kexstats status judge each pair alike under one rules file.
TEST_F(BaselineCheckTest, TheCheckAndStatusGiveOneVerdictUnderTheSameRules)
{
  // The rule for "box" allows an absolute difference of 1, and the rule for the root's type
  // ignores the root's own content.
  WriteBytes(mIn + "/kexstats.toml", "[[rule]]\nlabel = \"box\"\nabs = 1\n\n[[rule]]\ntype = \"root\"\nignore = true\n");
  // A change of 1 below "box" is within its rule and a change of 2 is beyond it. No rule covers
  // the number labelled "alpha". The last pair is equal as far as it goes, but its baseline is cut
  // short, which rules do not excuse.
  const struct
  {
    const char* name;
    std::string current;
    std::string baseline;
  } pairs[] = {
    {"same.stats", kBase, kBase},
    {"within.stats", Replaced(kBase, "20|", "21|"), kBase},
    {"beyond.stats", Replaced(kBase, "20|", "22|"), kBase},
    {"root.stats", Replaced(kBase, "Run 7", "Run 8"), kBase},
    {"alpha.stats", Replaced(kBase, "1.5", "1.25"), kBase},
    {"cut.stats", kBase, kBase.substr(0, kBase.size() - 2)},
  };
  std::string expected;
  for (const auto& pair : pairs)
  {
    WriteBytes(mIn + "/" + pair.name, pair.baseline);
    WriteBytes(mScratch.File("source.stats"), pair.current);
    std::unique_ptr<KEXStatsTreeDataTree> current(KEXStatsTreeDataTree::ReadFromFile(mScratch.File("source.stats").c_str()));
    ASSERT_TRUE(current);
    // Besides giving the verdict, each check leaves its current file in out/, and those are the
    // files that the status command reads afterwards.
    const bool passed = kexstats::CheckAgainstBaseline(*current, pair.name, mOptions).passed;
    expected += std::string(passed ? "match" : "differ") + " " + pair.name + "\n";
  }
  EXPECT_EQ(expected, "match same.stats\nmatch within.stats\ndiffer beyond.stats\nmatch root.stats\ndiffer alpha.stats\n"
                      "differ cut.stats\n");
  // KEXSTATS_TOOL_DIR is a string literal and joins the text around it. The awk step keeps the
  // lines that give a verdict and takes the colon off the name, and the sort by name makes the
  // order independent of the two jobs. A pipeline ends with the status of its last command, so the
  // exit status of kexstats itself does not reach the assertion.
  const std::string status = "ZUL_PQS_OUT=" + mOut + " KEXStatsTree_InputPath=" + mIn + " " KEXSTATS_TOOL_DIR "/kexstats status -j 2" +
                             " | awk '$1 == \"match\" || $1 == \"differ\" {sub(\":\", \"\", $2); print $1, $2}' | sort -k2 > " +
                             mScratch.File("status.txt");
  ASSERT_EQ(0, std::system(status.c_str()));
  std::string sorted;
  // The names stand in alphabetical order, as sort leaves them, to bring the verdicts collected
  // above into the same order.
  for (const char* name : {"alpha.stats", "beyond.stats", "cut.stats", "root.stats", "same.stats", "within.stats"})
  {
    // The verdict is the word between the line feed before the name and the name itself. On the
    // first line rfind finds no line feed and returns npos; adding 1 wraps to 0 and the length
    // comes out as at, so that line needs no case of its own.
    const std::size_t at = expected.find(std::string(" ") + name + "\n");
    sorted += expected.substr(expected.rfind('\n', at) + 1, at - expected.rfind('\n', at) - 1) + " " + name + "\n";
  }
  EXPECT_EQ(sorted, ReadBytes(mScratch.File("status.txt")));
}
#endif

TEST_F(BaselineCheckTest, AnIgnoredPathThatIsNotAPositionPathIsRefused)
{
  // In turn: nothing at all, no leading slash, a position 0 where counting starts at 1, a part
  // that is not a number, and an empty part between two slashes.
  for (const char* path : {"", "2", "/0", "/a", "/2//1"})
  {
    BaselineCheckOptions options = mOptions;
    options.ignoredPaths = {path};
    const BaselineCheckResult result = Check(kBase, options);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.message, std::string("baseline check of t.stats FAILED: an ignored path must be a position path such as "
                                          "/ or /2/1, not '") + path + "'\n");
  }
}

// --- first run ---

TEST_F(BaselineCheckTest, MissingBaselineFailsWithItsPathAndTheAcceptCommandKeepingTheCurrentFile)
{
  const BaselineCheckResult result = Check(kBase);
  EXPECT_FALSE(result.passed);
  // The advice suggests the mode "missing" here, the narrower of the two, since it is enough to
  // write a first baseline and replaces none.
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: there is no baseline yet: " + BaselinePath() +
                              " does not exist\n" + PathLines() + "The current file is kept: " + CurrentPath() + "\n" +
                              AcceptLines("missing"));
  // The accept command promotes this file, so it has to be there although the check failed.
  EXPECT_EQ(ReadBytes(CurrentPath()), kBase);
  EXPECT_FALSE(fs::exists(BaselinePath()));
}

#ifdef KEXSTATS_TOOL_DIR
// The command is run as printed; afterwards the same check passes.
TEST_F(BaselineCheckTest, ThePrintedAcceptCommandPromotesTheCurrentFile)
{
  // The first round starts without a baseline and the second with one that differs, so the command
  // is tried both for creating and for replacing.
  for (const std::string& baseline : {std::string(), Replaced(kBase, "1.5", "2.5")})
  {
    if (!baseline.empty()) WriteBytes(BaselinePath(), baseline);
    const std::string message = Check(kBase).message;
    const std::string marker = "to accept the current file as the new baseline:\n  ";
    const std::size_t at = message.find(marker);
    ASSERT_NE(at, std::string::npos) << message;
    // The command is the one line after the marker, taken from the end of the marker up to the
    // next line feed.
    const std::string command = message.substr(at + marker.size(), message.find('\n', at + marker.size()) - at - marker.size());
    // The message names kexstats without a directory, so the tool's directory goes to the front of
    // PATH, as it would be for somebody who pastes the command into a shell.
    const std::string shell = "PATH=" KEXSTATS_TOOL_DIR ":\"$PATH\"; " + command + " >/dev/null";
    EXPECT_EQ(0, std::system(shell.c_str())) << command;
    EXPECT_EQ(ReadBytes(BaselinePath()), kBase);
    EXPECT_TRUE(Check(kBase).passed);
  }
}
#endif

// --- paths ---

TEST_F(BaselineCheckTest, FileNamesOtherThanPlainOnesAreRefused)
{
  // An empty tree is enough, because the name is refused before the tree is looked at.
  std::unique_ptr<KEXStatsTreeDataTree> tree(new KEXStatsTreeDataTree);
  for (const char* name : {"", ".", "..", "sub/t.stats", "/abs.stats"})
  {
    const BaselineCheckResult result = kexstats::CheckAgainstBaseline(*tree, name, mOptions);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.message, std::string("baseline check of ") + name +
                                " FAILED: the stats file name must be a plain file name such as part.stats, not '" + name + "'\n");
  }
  // The current path is made from the name, so a refused name must leave the output directory
  // empty, the folder of the records included.
  EXPECT_TRUE(fs::is_empty(mOut));
}

TEST_F(BaselineCheckTest, ACurrentFileThatIsTheBaselineIsRefusedBeforeAnythingIsWritten)
{
  const std::string shared = mScratch.File("shared");
  fs::create_directory(shared);
  fs::create_directory_symlink(shared, mScratch.File("link"));
  struct Case
  {
    const char* what;
    std::string output;
    std::string baseline;
  };
  // Comparing the two paths as text would catch only the first case. The other two name the same
  // directory by another spelling and through a link.
  const Case cases[] = {
    {"one directory", shared, shared},
    {"one directory spelt two ways", shared, mScratch.File("out/../shared/.")},
    {"one directory through a symbolic link", shared, mScratch.File("link")},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Without the file there is nothing on disk that both paths lead to yet, so the clash has to
    // be seen from the directories; with it, the file must survive. The round without the file
    // comes first, before the other round writes it.
    for (bool baselineExists : {false, true})
    {
      if (baselineExists) WriteBytes(shared + "/t.stats", Replaced(kBase, "alpha", "old"));
      BaselineCheckOptions options = mOptions;
      options.outputDirectory = c.output;
      options.baselineDirectory = c.baseline;
      const BaselineCheckResult result = Check(kBase, options);
      EXPECT_FALSE(result.passed);
      // The paths and origins appear as the options spelt them, not resolved, so that the reader
      // recognises what was passed in.
      EXPECT_EQ(result.message,
                "baseline check of t.stats FAILED: the current file and the baseline are one file: the check would compare "
                "the file with itself and pass whatever the data\n"
                "  current file:  " + c.output + "/t.stats\n  baseline file: " + c.baseline + "/t.stats\n"
                "  current file from:  outputDirectory '" + c.output + "'\n"
                "  baseline file from: baselineDirectory '" + c.baseline + "'\n"
                "Pass two different directories as outputDirectory and baselineDirectory.\n");
      // The old text must still be there, or no file at all. The second case relies on ReadBytes
      // giving an empty string for a file that does not exist.
      EXPECT_EQ(ReadBytes(shared + "/t.stats"), baselineExists ? Replaced(kBase, "alpha", "old") : "");
    }
    // The next case begins with its round without a baseline, so the file of this one has to go.
    fs::remove(shared + "/t.stats");
  }
}

// Writing the current file through a hard link would change the baseline itself.
TEST_F(BaselineCheckTest, ABaselineHardLinkedToTheCurrentFileIsRefusedAndKept)
{
  const std::string old = Replaced(kBase, "alpha", "old");
  WriteBytes(BaselinePath(), old);
  // The two paths lie in different directories and no symbolic link is involved, so resolving the
  // paths shows no clash; only the identity of the files does.
  fs::create_hard_link(BaselinePath(), CurrentPath());
  const BaselineCheckResult result = Check(kBase);
  EXPECT_FALSE(result.passed);
  EXPECT_NE(result.message.find("FAILED: the current file and the baseline are one file"), std::string::npos) << result.message;
  EXPECT_EQ(ReadBytes(BaselinePath()), old);
}

// The current path is a dangling link to the baseline's place: they become one file only once
// the current file is written.
TEST_F(BaselineCheckTest, ACurrentFileThatBecomesTheBaselineWhenWrittenIsRefused)
{
  // Neither path leads to an existing file at this point, so a look beforehand finds nothing in
  // common.
  fs::create_symlink(BaselinePath(), CurrentPath());
  const BaselineCheckResult result = Check(kBase);
  EXPECT_FALSE(result.passed);
  EXPECT_NE(result.message.find("FAILED: the current file and the baseline are one file"), std::string::npos) << result.message;
}

// A missing output directory is made; one that cannot be made is named.
TEST_F(BaselineCheckTest, AMissingOutputDirectoryIsCreatedOrNamed)
{
  WriteBytes(BaselinePath(), kBase);
  BaselineCheckOptions options = mOptions;
  // Two levels are missing, so the parents have to be created as well.
  options.outputDirectory = mScratch.File("new/deeper");
  const BaselineCheckResult made = Check(kBase, options);
  EXPECT_TRUE(made.passed) << made.message;
  EXPECT_EQ(ReadBytes(options.outputDirectory + "/t.stats"), kBase);

  // A plain file in the place of a parent directory stops the creation for every user. Taking away
  // permissions would not stop a test that runs as root.
  WriteBytes(mScratch.File("plain-file"), "x");
  options.outputDirectory = mScratch.File("plain-file/sub");
  const BaselineCheckResult result = Check(kBase, options);
  EXPECT_FALSE(result.passed);
  // The text in the brackets comes from the system and may vary, so the comparison stops at the
  // opening one and the advice after it is looked for separately.
  const std::string head = "baseline check of t.stats FAILED: the output directory " + options.outputDirectory +
                           " could not be created (";
  EXPECT_EQ(result.message.substr(0, head.size()), head) << result.message;
  EXPECT_NE(result.message.find("Make sure the output directory (outputDirectory '" + options.outputDirectory +
                                "') can be created and written.\n"),
            std::string::npos)
      << result.message;
}

TEST_F(BaselineCheckTest, ToleranceThatIsNegativeOrNotFiniteIsRefused)
{
  // A not-a-number needs its own case, because a plain test for less than zero is false for it and
  // would let it in.
  for (double tolerance : {-1.0, std::nan(""), HUGE_VAL})
  {
    BaselineCheckOptions options = mOptions;
    options.relTolerance = tolerance;
    const BaselineCheckResult result = Check(kBase, options);
    EXPECT_FALSE(result.passed);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // rest of the message spells out the numbers and is left open.
    EXPECT_EQ(result.message.rfind("baseline check of t.stats FAILED: tolerances must be finite and not negative", 0), 0u)
        << result.message;
  }
  EXPECT_FALSE(fs::exists(CurrentPath()));
}

// --- update modes and CI ---

enum class Before
{
  // What stands at the baseline's path before the check runs: no file, the text of the current
  // tree, a text that reads but differs, or one that the library cannot read.
  Missing,
  Matching,
  Differing,
  Unreadable
};

TEST_F(BaselineCheckTest, UpdateModesWriteOnlyWhatTheyAskAndNeverInCI)
{
  const std::string differing = Replaced(kBase, "alpha", "beta");
  const std::string unreadable = "Run 7|\nnosuchtype|x|||\n";
  struct Case
  {
    const char* mode; // null: not set
    const char* ci;   // null: not set
    Before before;
    bool passes;
    bool written;
    const char* messageStart; // after "baseline check of t.stats "
  };
  // With "missing", a baseline that exists is never replaced, even one that fails. With "all", one
  // that fails or does not read is replaced, and one that matches is left alone. CI matters only
  // once an update is asked for: "none" passes with CI set, while "all" is refused there even when
  // nothing would need writing. Unset, empty, "0" and "false" mean not in CI; a name such as
  // "gitlab" means CI.
  const Case cases[] = {
    {nullptr, nullptr, Before::Missing, false, false, "FAILED: there is no baseline yet"},
    {"none", "true", Before::Matching, true, false, ""},
    {"missing", nullptr, Before::Missing, true, true, "passed\n"},
    {"missing", nullptr, Before::Differing, false, false, "FAILED: the library's check failed"},
    {"missing", nullptr, Before::Matching, true, false, ""},
    {"all", nullptr, Before::Missing, true, true, "passed\n"},
    {"all", nullptr, Before::Differing, true, true, "passed\n"},
    {"all", nullptr, Before::Unreadable, true, true, "passed\n"},
    {"all", nullptr, Before::Matching, true, false, ""},
    {"all", "false", Before::Differing, true, true, "passed\n"},
    {"all", "0", Before::Differing, true, true, "passed\n"},
    {"all", "", Before::Differing, true, true, "passed\n"},
    {"all", "true", Before::Differing, false, false, "FAILED: KEXSTATS_UPDATE_BASELINES=all is refused because CI=true"},
    {"all", "true", Before::Matching, false, false, "FAILED: KEXSTATS_UPDATE_BASELINES=all is refused because CI=true"},
    {"missing", "1", Before::Missing, false, false, "FAILED: KEXSTATS_UPDATE_BASELINES=missing is refused because CI=1"},
    {"missing", "gitlab", Before::Missing, false, false, "FAILED: KEXSTATS_UPDATE_BASELINES=missing is refused because CI=gitlab"},
    {"always", nullptr, Before::Differing, false, false, "FAILED: KEXSTATS_UPDATE_BASELINES='always' is not an update mode\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string("mode ") + (c.mode ? c.mode : "unset") + ", CI " + (c.ci ? c.ci : "unset"));
    fs::remove(BaselinePath());
    // For a missing baseline this picks the unreadable text, but the next line then writes nothing
    // and the text is not used.
    const std::string old = c.before == Before::Matching ? kBase : c.before == Before::Differing ? differing : unreadable;
    if (c.before != Before::Missing) WriteBytes(BaselinePath(), old);
    // Starts at zero because the call below fails when there is no baseline; the two inode numbers
    // are compared only when there was one.
    struct stat oldFile = {};
    ::stat(BaselinePath().c_str(), &oldFile);
    // A null pointer removes the variable, which is a different case from setting it to an empty
    // string. The last case has no CI value, so the loop ends with CI unset.
    SetOrUnsetEnv(kUpdate, c.mode);
    SetOrUnsetEnv("CI", c.ci);

    const BaselineCheckResult result = Check(kBase);
    EXPECT_EQ(result.passed, c.passes) << result.message;
    if (*c.messageStart)
      EXPECT_EQ(result.message.rfind(std::string("baseline check of t.stats ") + c.messageStart, 0), 0u) << result.message;
    else
      EXPECT_EQ(result.message, "");
    if (c.written)
    {
      EXPECT_EQ(ReadBytes(BaselinePath()), kBase);
      // A mode is set in each case that writes, so c.mode is not null here. The message must say
      // that a baseline was written, by which setting and where.
      EXPECT_NE(result.message.find(std::string(" (KEXSTATS_UPDATE_BASELINES=") + c.mode + "): " + BaselinePath() + "\n"),
                std::string::npos)
          << result.message;
    }
    else if (c.before == Before::Missing)
      EXPECT_FALSE(fs::exists(BaselinePath()));
    else
    {
      struct stat newFile = {};
      ::stat(BaselinePath().c_str(), &newFile);
      EXPECT_EQ(ReadBytes(BaselinePath()), old);
      // Equal bytes do not show that the file was left alone, since it could have been replaced by
      // a copy; the same inode does.
      EXPECT_EQ(oldFile.st_ino, newFile.st_ino) << "the baseline was rewritten";
    }
  }
  ::unsetenv(kUpdate);
}

TEST_F(BaselineCheckTest, CIRefusesAnUpdateModeSayingWhatToDo)
{
  ::setenv("CI", "true", 1);
  ::setenv(kUpdate, "missing", 1);
  // Only the update variable is cleared after this call. CI stays set, which is why the cases that
  // expect an update clear it first.
  const BaselineCheckResult result = Check(kBase);
  ::unsetenv(kUpdate);
  EXPECT_FALSE(result.passed);
  // The paths are already known when the update is refused, so they are part of this message,
  // unlike that of a bad file name or variant.
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: KEXSTATS_UPDATE_BASELINES=missing is refused because CI=true: "
                            "baselines are never written in CI\n" + PathLines() +
                            "Accept new baselines outside CI and commit them, or unset KEXSTATS_UPDATE_BASELINES in the CI "
                            "job. Nothing was compared or written.\n");
  EXPECT_FALSE(fs::exists(BaselinePath()));
}

TEST_F(BaselineCheckTest, AMissingBaselineDirectoryIsCreatedOnlyInAnUpdateMode)
{
  ::unsetenv("CI");
  BaselineCheckOptions options = mOptions;
  options.baselineDirectory = mScratch.File("new/deeper");
  // The order matters: the round without updates has to find the directory still missing, and the
  // next round then creates it, parents included.
  for (const char* mode : {"none", "missing"})
  {
    SCOPED_TRACE(mode);
    ::setenv(kUpdate, mode, 1);
    const bool update = std::string(mode) != "none";
    const BaselineCheckResult result = Check(kBase, options);
    EXPECT_EQ(result.passed, update) << result.message;
    EXPECT_EQ(fs::is_directory(options.baselineDirectory), update);
    // Without an update there is neither directory nor file, and ReadBytes is expected to give an
    // empty string.
    EXPECT_EQ(ReadBytes(options.baselineDirectory + "/t.stats"), update ? kBase : "");
  }
  ::unsetenv(kUpdate);
}

// The store refuses a link to a missing file; the check says so and nothing appears.
TEST_F(BaselineCheckTest, ABaselineTheStoreRefusesFailsAndLeavesNothingBehind)
{
  ::unsetenv("CI");
  ::setenv(kUpdate, "missing", 1);
  // The baseline's path is a link into a directory that does not exist. The check sees no baseline
  // there and tries to write one, which is the step that has to be refused.
  fs::create_symlink(mScratch.File("nowhere/t.stats"), BaselinePath());
  const BaselineCheckResult result = Check(kBase);
  ::unsetenv(kUpdate);
  EXPECT_FALSE(result.passed);
  const std::string head = "baseline check of t.stats FAILED: the baseline could not be written: ";
  EXPECT_EQ(result.message.substr(0, head.size()), head) << result.message;
  EXPECT_NE(result.message.find("The baseline is left as it was (KEXSTATS_UPDATE_BASELINES=missing).\n"), std::string::npos)
      << result.message;
  // Following the link and creating its target would have made this directory.
  EXPECT_FALSE(fs::exists(mScratch.File("nowhere")));
  // The link must be the only entry left, which also rules out a temporary file beside it,
  // whatever its name.
  EXPECT_EQ(std::vector<fs::path>({BaselinePath()}), std::vector<fs::path>(fs::directory_iterator(mIn), fs::directory_iterator()));
}

TEST_F(BaselineCheckTest, ABaselineDirectoryThatCannotBeCreatedIsAClearFailure)
{
  ::unsetenv("CI");
  ::setenv(kUpdate, "missing", 1);
  // As for the output directory, a plain file in the place of the parent makes the creation fail
  // whoever runs the test.
  WriteBytes(mScratch.File("plain-file"), "x");
  BaselineCheckOptions options = mOptions;
  options.baselineDirectory = mScratch.File("plain-file/sub");
  const BaselineCheckResult result = Check(kBase, options);
  ::unsetenv(kUpdate);
  EXPECT_FALSE(result.passed);
  const std::string head = "baseline check of t.stats FAILED: the baseline directory " + options.baselineDirectory +
                           " could not be created (";
  EXPECT_EQ(result.message.substr(0, head.size()), head) << result.message;
  // The message names the update mode, because without one the check would not have tried to
  // create the directory at all.
  EXPECT_NE(result.message.find("Nothing was written (KEXSTATS_UPDATE_BASELINES=missing).\n"), std::string::npos) << result.message;
}
} // namespace
