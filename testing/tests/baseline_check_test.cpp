// Tests of the baseline check with directories given by the test: verdicts with and without
// options, the messages a test author reads, the refusal to compare a file with itself, first
// runs, update modes and their refusal in CI.
#include "KEXStatsTreeBaselineCheck.h"

#include "child_process.h"
#include "scratch_dir.h"
#include "cout_capture.h"
#include "report_lines.h"
#include "tree_builders.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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

std::string Canonical(const std::string& iPath)
{
  return fs::weakly_canonical(iPath).string();
}

// A scratch directory with out/ and in/, options pointing at them, and the current tree read
// from stats text.
class BaselineCheckTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ::unsetenv(kUpdate);
    fs::create_directory(mOut);
    fs::create_directory(mIn);
    mOptions.outputDirectory = mOut;
    mOptions.baselineDirectory = mIn;
  }

  BaselineCheckResult Check(const std::string& iCurrentText, const BaselineCheckOptions& iOptions)
  {
    WriteBytes(mScratch.File("source.stats"), iCurrentText);
    std::unique_ptr<KEXStatsTreeDataTree> current(KEXStatsTreeDataTree::ReadFromFile(mScratch.File("source.stats").c_str()));
    EXPECT_TRUE(current) << "the fixture does not read";
    if (!current) return BaselineCheckResult();
    return kexstats::CheckAgainstBaseline(*current, kName, iOptions);
  }
  BaselineCheckResult Check(const std::string& iCurrentText) { return Check(iCurrentText, mOptions); }

  std::string BaselinePath() const { return mIn + "/" + kName; }
  std::string CurrentPath() const { return mOut + "/" + kName; }
  std::string PathLines() const { return "  current file:  " + CurrentPath() + "\n  baseline file: " + BaselinePath() + "\n"; }
  std::string AcceptLines(const std::string& iMode) const
  {
    return "to accept the current file as the new baseline:\n  ZUL_PQS_OUT=" + Canonical(mOut) +
           " KEXStatsTree_InputPath=" + Canonical(mIn) + " kexstats accept t.stats\n  or run the test with " + kUpdate + "=" +
           iMode + " (not in CI)\n";
  }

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
  WriteBytes(BaselinePath(), kBase);
  const BaselineCheckResult result = Check(Replaced(kBase, "1.5", "1.75"));
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: the library's check failed\n" + PathLines() +
                              "the library's check: failed, printing no report line (a changed string or number prints none)\n"
                              "differences that fail the check: 1 (children aligned on type and content)\n"
                              "  /2 (\"alpha\") number: d 1.75 [current] vs d 1.5 [baseline], abs diff 0.25, rel diff 0.142857\n" +
                              AcceptLines("all"));
}

// The factory of the test support's "Strict", so that baselines holding it read.
const TestTypeFactory<StrictItem> kStrictFactory;

// A type whose own IsSameAs compares its content: the check's verdict is that IsSameAs, and
// an option lets through only what it is about.
TEST_F(BaselineCheckTest, ATypeThatComparesItsOwnContentIsJudgedByItsOwnCheck)
{
  struct Case
  {
    const char* what;
    TreeSpec current;
    TreeSpec baseline;
    double absTolerance;
    std::vector<std::string> ignored;
    bool passes;
  };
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
    ASSERT_TRUE(baseline->WriteToFile(BaselinePath().c_str()));
    auto current = BuildTree(c.current);
    BaselineCheckOptions options = mOptions;
    options.absTolerance = c.absTolerance;
    options.ignoredPaths = c.ignored;
    const BaselineCheckResult result = kexstats::CheckAgainstBaseline(*current, kName, options);
    EXPECT_EQ(c.passes, result.passed) << result.message;
    if (c.absTolerance == 0 && c.ignored.empty())
    {
      CoutCapture quiet;
      EXPECT_EQ(current->IsSameAs(*baseline) == 1, result.passed) << "with no option the verdict is IsSameAs";
    }
    if (!result.passed)
    {
      EXPECT_NE(result.message.find("/1 content: Strict \"a\" [current] vs Strict \"b\" [baseline]\n"), std::string::npos)
          << result.message;
    }
  }
}

TEST_F(BaselineCheckTest, DifferencesBelowTypedItemsAreAWarningOnAPassAndFailInDeepMode)
{
  WriteBytes(BaselinePath(), kBase);
  const std::string changed = Replaced(Replaced(kBase, "20|", "21|"), "Run 7", "Run 8");
  const std::string warning =
      "the library's check: passed\n"
      "warning: differences that the library's check does not see (below an s, d or PickedObject item, or in the root's "
      "content): 2; deep mode fails on them\n"
      "  / root content: \"Run 8\" [current] vs \"Run 7\" [baseline] (not compared by the library's check)\n"
      "  /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff 0.047619 (below a typed item: not "
      "compared by the library's check)\n";
  const BaselineCheckResult pass = Check(changed);
  EXPECT_TRUE(pass.passed);
  EXPECT_EQ(pass.message, "baseline check of t.stats passed\n" + PathLines() + warning +
                            "to accept the current file as the new baseline:\n  ZUL_PQS_OUT=" + Canonical(mOut) +
                            " KEXStatsTree_InputPath=" + Canonical(mIn) + " kexstats accept t.stats\n");

  BaselineCheckOptions deep = mOptions;
  deep.deep = true;
  const BaselineCheckResult fail = Check(changed, deep);
  EXPECT_FALSE(fail.passed);
  EXPECT_EQ(fail.message, "baseline check of t.stats FAILED: differences remain with the options\n" + PathLines() +
                            "  options: deep\n"
                            "the library's check alone (without the options): passed\n"
                            "differences that fail the check: 2 (children aligned on type and content)\n"
                            "  / root content: \"Run 8\" [current] vs \"Run 7\" [baseline] (not compared by the library's check)\n"
                            "  /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff 0.047619 (below a "
                            "typed item: not compared by the library's check)\n" +
                            AcceptLines("all"));
}

// Each option changes the verdict only as far as it says, and the message names it and what
// it let through.
TEST_F(BaselineCheckTest, OptionsDecideTheVerdictAndAreNamed)
{
  WriteBytes(BaselinePath(), kBase);
  const std::string number = Replaced(kBase, "1.5", "1.75");
  const std::string numberLine = "/2 (\"alpha\") number: d 1.75 [current] vs d 1.5 [baseline], abs diff 0.25, rel diff 0.142857";
  struct Case
  {
    const char* what;
    std::string current;
    double abs;
    double rel;
    std::vector<std::string> ignored;
    bool deep;
    bool passes;
    std::vector<std::string> expectedLines; // each a whole line of the message
  };
  const Case cases[] = {
    {"no difference", kBase, 0, 0, {}, false, true, {}},
    {"no difference, every option", kBase, 1, 1, {"/1"}, true, true, {}},
    {"within the absolute tolerance", number, 0.25, 0, {}, false, true,
     {"  options: abs tolerance 0.25",
      "the library's check alone (without the options): failed, printing no report line (a changed string or number prints none)",
      "let through by the options (abs tolerance 0.25): 1", "  " + numberLine + " (within the tolerance)"}},
    {"beyond the absolute tolerance", number, 0.2, 0, {}, false, false,
     {"baseline check of t.stats FAILED: differences remain with the options", "  options: abs tolerance 0.2",
      "  " + numberLine}},
    {"within the relative tolerance", number, 0, 0.15, {}, false, true,
     {"let through by the options (rel tolerance 0.15): 1", "  " + numberLine + " (within the tolerance)"}},
    {"beyond the relative tolerance", number, 0, 0.1, {}, false, false, {"  " + numberLine}},
    {"an ignored path", number, 0, 0, {"/2"}, false, true,
     {"let through by the options (ignoring /2): 1", "  " + numberLine + " (at an ignored path)"}},
    {"an ignored path in another place", number, 0, 0, {"/3/"}, false, false, {"  " + numberLine}},
    {"a tolerance lets no type mismatch through", Replaced(kBase, "PickedObject", "s"), 1, 1, {}, false, false,
     {"  [PQS Stats Baseline Check Error]: Data Type mismatch: s [Curr] Vs PickedObject [Baseline]",
      "  /4 (\"box\") type: s \"Face.3\" [current] vs PickedObject \"Face.3\" [baseline]"}},
    {"an ignored subtree in deep mode", Replaced(kBase, "20|", "21|"), 0, 0, {"/3"}, true, true,
     {"  options: ignoring /3, deep", "let through by the options (ignoring /3, deep): 1"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    BaselineCheckOptions options = mOptions;
    options.absTolerance = c.abs;
    options.relTolerance = c.rel;
    options.ignoredPaths = c.ignored;
    options.deep = c.deep;
    const BaselineCheckResult result = Check(c.current, options);
    EXPECT_EQ(result.passed, c.passes) << result.message;
    if (c.expectedLines.empty())
    {
      EXPECT_EQ(result.message, "");
    }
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
    current += record + (i == 99 ? "\ns|inserted||" : "");
  }
  WriteBytes(BaselinePath(), baseline + "|\n");
  const BaselineCheckResult result = Check(current + "|\n");
  EXPECT_FALSE(result.passed);
  const std::string list = "differences that fail the check: 2 (children aligned on type and content)\n"
                           "  / children: 201 [current] vs 200 [baseline] of __RootOfDataTree__ \"R\"\n"
                           "  /100 only in current: s \"inserted\"\n";
  EXPECT_NE(result.message.find(list), std::string::npos) << result.message;
}

// The library's own lines stand in the message as it prints them, and nothing of the check
// reaches std::cout.
TEST_F(BaselineCheckTest, TheLibrarysReportLinesAreCapturedUnchanged)
{
  WriteBytes(BaselinePath(), kBase);
  CoutCapture output;
  const BaselineCheckResult result = Check(Replaced(Replaced(kBase, "PickedObject", "s"), "s|alpha||\n", ""));
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(output.Text(), "");
  EXPECT_NE(result.message.find("the library's check: failed, printing:\n  " +
                                ReportLines({"Mismatch in number of children (3 [Curr] != 4 [Baseline]) of data type [__RootOfDataTree__]"})),
            std::string::npos)
      << result.message;
  EXPECT_NE(result.message.find("\n  /1 only in baseline: s \"alpha\"\n"), std::string::npos) << result.message;
}

TEST_F(BaselineCheckTest, AnUnreadableBaselineFailsWithTheLibrarysLines)
{
  WriteBytes(BaselinePath(), "Run 7|\nnosuchtype|x|||\n");
  const BaselineCheckResult result = Check(kBase);
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: the baseline could not be read\n" + PathLines() +
                              "the library reported:\n  [PQS Stats Baseline Check Error]: nosuchtype: No takers for this class name\n" +
                              AcceptLines("all"));
}

TEST_F(BaselineCheckTest, AnIgnoredPathThatIsNotAPositionPathIsRefused)
{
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
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: there is no baseline yet: " + BaselinePath() +
                              " does not exist\n" + PathLines() + "The current file is kept: " + CurrentPath() + "\n" +
                              AcceptLines("missing"));
  EXPECT_EQ(ReadBytes(CurrentPath()), kBase);
  EXPECT_FALSE(fs::exists(BaselinePath()));
}

#ifdef KEXSTATS_TOOL_DIR
// The command is run as printed; afterwards the same check passes.
TEST_F(BaselineCheckTest, ThePrintedAcceptCommandPromotesTheCurrentFile)
{
  for (const std::string& baseline : {std::string(), Replaced(kBase, "1.5", "2.5")})
  {
    if (!baseline.empty()) WriteBytes(BaselinePath(), baseline);
    const std::string message = Check(kBase).message;
    const std::string marker = "to accept the current file as the new baseline:\n  ";
    const std::size_t at = message.find(marker);
    ASSERT_NE(at, std::string::npos) << message;
    const std::string command = message.substr(at + marker.size(), message.find('\n', at + marker.size()) - at - marker.size());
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
  std::unique_ptr<KEXStatsTreeDataTree> tree(new KEXStatsTreeDataTree);
  for (const char* name : {"", ".", "..", "sub/t.stats", "/abs.stats"})
  {
    const BaselineCheckResult result = kexstats::CheckAgainstBaseline(*tree, name, mOptions);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.message, std::string("baseline check of ") + name +
                                " FAILED: the stats file name must be a plain file name such as part.stats, not '" + name + "'\n");
  }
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
  const Case cases[] = {
    {"one directory", shared, shared},
    {"one directory spelt two ways", shared, mScratch.File("out/../shared/.")},
    {"one directory through a symbolic link", shared, mScratch.File("link")},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    for (bool baselineExists : {false, true})
    {
      if (baselineExists) WriteBytes(shared + "/t.stats", Replaced(kBase, "alpha", "old"));
      BaselineCheckOptions options = mOptions;
      options.outputDirectory = c.output;
      options.baselineDirectory = c.baseline;
      const BaselineCheckResult result = Check(kBase, options);
      EXPECT_FALSE(result.passed);
      EXPECT_EQ(result.message,
                "baseline check of t.stats FAILED: the current file and the baseline are one file: the check would compare "
                "the file with itself and pass whatever the data\n"
                "  current file:  " + c.output + "/t.stats\n  baseline file: " + c.baseline + "/t.stats\n"
                "  current file from:  outputDirectory '" + c.output + "'\n"
                "  baseline file from: baselineDirectory '" + c.baseline + "'\n"
                "Pass two different directories as outputDirectory and baselineDirectory.\n");
      EXPECT_EQ(ReadBytes(shared + "/t.stats"), baselineExists ? Replaced(kBase, "alpha", "old") : "");
    }
    fs::remove(shared + "/t.stats");
  }
}

// Writing the current file through a hard link would change the baseline itself.
TEST_F(BaselineCheckTest, ABaselineHardLinkedToTheCurrentFileIsRefusedAndKept)
{
  const std::string old = Replaced(kBase, "alpha", "old");
  WriteBytes(BaselinePath(), old);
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
  fs::create_symlink(BaselinePath(), CurrentPath());
  const BaselineCheckResult result = Check(kBase);
  EXPECT_FALSE(result.passed);
  EXPECT_NE(result.message.find("FAILED: the current file and the baseline are one file"), std::string::npos) << result.message;
}

TEST_F(BaselineCheckTest, ACurrentFileThatCannotBeWrittenFailsWithTheLibrarysLine)
{
  BaselineCheckOptions options = mOptions;
  options.outputDirectory = mScratch.File("absent");
  const BaselineCheckResult result = Check(kBase, options);
  EXPECT_FALSE(result.passed);
  const std::string current = options.outputDirectory + "/t.stats";
  EXPECT_EQ(result.message, "baseline check of t.stats FAILED: the current file could not be written\n"
                            "  current file:  " + current + "\n  baseline file: " + BaselinePath() + "\n" +
                            "the library reported:\n  [PQS Stats Baseline Check Error]: Could not write to file: " + current +
                            "\nMake sure the output directory (outputDirectory '" + options.outputDirectory +
                            "') exists and can be written.\n");
}

TEST_F(BaselineCheckTest, ToleranceThatIsNegativeOrNotFiniteIsRefused)
{
  for (double tolerance : {-1.0, std::nan(""), HUGE_VAL})
  {
    BaselineCheckOptions options = mOptions;
    options.relTolerance = tolerance;
    const BaselineCheckResult result = Check(kBase, options);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.message.rfind("baseline check of t.stats FAILED: tolerances must be finite and not negative", 0), 0u)
        << result.message;
  }
  EXPECT_FALSE(fs::exists(CurrentPath()));
}

// --- update modes and CI ---

enum class Before
{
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
    const std::string old = c.before == Before::Matching ? kBase : c.before == Before::Differing ? differing : unreadable;
    if (c.before != Before::Missing) WriteBytes(BaselinePath(), old);
    struct stat oldFile = {};
    ::stat(BaselinePath().c_str(), &oldFile);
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
      EXPECT_NE(result.message.find(std::string(" (KEXSTATS_UPDATE_BASELINES=") + c.mode + ")\n"), std::string::npos) << result.message;
    }
    else if (c.before == Before::Missing)
      EXPECT_FALSE(fs::exists(BaselinePath()));
    else
    {
      struct stat newFile = {};
      ::stat(BaselinePath().c_str(), &newFile);
      EXPECT_EQ(ReadBytes(BaselinePath()), old);
      EXPECT_EQ(oldFile.st_ino, newFile.st_ino) << "the baseline was rewritten";
    }
  }
  ::unsetenv(kUpdate);
}

TEST_F(BaselineCheckTest, CIRefusesAnUpdateModeSayingWhatToDo)
{
  ::setenv("CI", "true", 1);
  ::setenv(kUpdate, "missing", 1);
  const BaselineCheckResult result = Check(kBase);
  ::unsetenv(kUpdate);
  EXPECT_FALSE(result.passed);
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
  for (const char* mode : {"none", "missing"})
  {
    SCOPED_TRACE(mode);
    ::setenv(kUpdate, mode, 1);
    const bool update = std::string(mode) != "none";
    const BaselineCheckResult result = Check(kBase, options);
    EXPECT_EQ(result.passed, update) << result.message;
    EXPECT_EQ(fs::is_directory(options.baselineDirectory), update);
    EXPECT_EQ(ReadBytes(options.baselineDirectory + "/t.stats"), update ? kBase : "");
  }
  ::unsetenv(kUpdate);
}

// The store refuses a link to a missing file; the check says so and nothing appears.
TEST_F(BaselineCheckTest, ABaselineTheStoreRefusesFailsAndLeavesNothingBehind)
{
  ::unsetenv("CI");
  ::setenv(kUpdate, "missing", 1);
  fs::create_symlink(mScratch.File("nowhere/t.stats"), BaselinePath());
  const BaselineCheckResult result = Check(kBase);
  ::unsetenv(kUpdate);
  EXPECT_FALSE(result.passed);
  const std::string head = "baseline check of t.stats FAILED: the baseline could not be written: ";
  EXPECT_EQ(result.message.substr(0, head.size()), head) << result.message;
  EXPECT_NE(result.message.find("The baseline is left as it was (KEXSTATS_UPDATE_BASELINES=missing).\n"), std::string::npos)
      << result.message;
  EXPECT_FALSE(fs::exists(mScratch.File("nowhere")));
  EXPECT_EQ(std::vector<fs::path>({BaselinePath()}), std::vector<fs::path>(fs::directory_iterator(mIn), fs::directory_iterator()));
}

TEST_F(BaselineCheckTest, ABaselineDirectoryThatCannotBeCreatedIsAClearFailure)
{
  ::unsetenv("CI");
  ::setenv(kUpdate, "missing", 1);
  WriteBytes(mScratch.File("plain-file"), "x");
  BaselineCheckOptions options = mOptions;
  options.baselineDirectory = mScratch.File("plain-file/sub");
  const BaselineCheckResult result = Check(kBase, options);
  ::unsetenv(kUpdate);
  EXPECT_FALSE(result.passed);
  const std::string head = "baseline check of t.stats FAILED: the baseline directory " + options.baselineDirectory +
                           " could not be created (";
  EXPECT_EQ(result.message.substr(0, head.size()), head) << result.message;
  EXPECT_NE(result.message.find("Nothing was written (KEXSTATS_UPDATE_BASELINES=missing).\n"), std::string::npos) << result.message;
}
} // namespace
