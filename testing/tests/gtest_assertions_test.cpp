// Tests of the GoogleTest assertions of the baseline check and of the stats file names made
// from the running test. The assertions' own failures are caught with GoogleTest's reporter
// for testing assertions, so their exact messages can be checked.
#include "KEXStatsTreeGTest.h"
#include "KEXStatsTreeRules.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXStatsTreeUtilities.h"

#include "scratch_dir.h"
#include "cout_capture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
namespace workflow = kexstats::workflow;

// A tree, option directories in a scratch directory, and the failures its assertions record.
class BaselineAssertionTest : public ::testing::Test
{
protected:
  // No baseline is written here, so a check of a.stats finds none until a test puts one under in/.
  void SetUp() override
  {
    ::unsetenv("KEXSTATS_UPDATE_BASELINES");
    // Update modes are refused on CI machines; these tests choose the mode themselves.
    ::unsetenv("CI");
    fs::create_directory(mScratch.File("out"));
    fs::create_directory(mScratch.File("in"));
    mOptions.outputDirectory = mScratch.File("out");
    mOptions.baselineDirectory = mScratch.File("in");
    // The tests rely on these two items: a label, then 12.5. Baselines or changed trees built with
    // 12.75 lie 0.25 away from it.
    mTree.AddChild(KEXStatsTreeDataItem_s::New("volume"));
    mTree.AddChild(KEXStatsTreeDataItem_d::New(12.5));
  }

  // What the same check says, run directly.
  std::string CheckMessage() { return kexstats::CheckAgainstBaseline(mTree, "a.stats", mOptions).message; }

  ScratchDir mScratch;
  // Points the checks at out/ and in/ below mScratch, so no directory comes from the environment.
  // Tests that need other settings for a single check change a copy.
  kexstats::BaselineCheckOptions mOptions;
  KEXStatsTreeDataTree mTree;
};

// The assertion needs a void function of its own, because a fatal one returns from the function it
// stands in. oContinued is set after it and so tells whether control got past the assertion.
void ExpectAndContinue(KEXStatsTreeDataTree& ioTree, const kexstats::BaselineCheckOptions& iOptions, bool& oContinued)
{
  EXPECT_STATS_MATCH_BASELINE_WITH(ioTree, "a.stats", iOptions);
  oContinued = true;
}

// Same shape as ExpectAndContinue. Here the return on failure must leave oContinued as the caller
// set it.
void AssertAndContinue(KEXStatsTreeDataTree& ioTree, const kexstats::BaselineCheckOptions& iOptions, bool& oContinued)
{
  ASSERT_STATS_MATCH_BASELINE_WITH(ioTree, "a.stats", iOptions);
  oContinued = true;
}

TEST_F(BaselineAssertionTest, AFailedCheckFailsWithTheChecksMessageFatallyOnlyForAssert)
{
  // The failing check leaves no baseline behind, so the runs inside the loop meet the same state
  // and must give exactly this text.
  const std::string expected = CheckMessage();
  // Makes sure the direct run failed for the intended reason; otherwise the loop would compare
  // against the message of some other outcome.
  ASSERT_NE(expected.find("FAILED: there is no baseline yet"), std::string::npos) << expected;
  struct Case
  {
    void (*check)(KEXStatsTreeDataTree&, const kexstats::BaselineCheckOptions&, bool&);
    ::testing::TestPartResult::Type type;
    bool continues;
  };
  const Case cases[] = {
    {ExpectAndContinue, ::testing::TestPartResult::kNonFatalFailure, true},
    {AssertAndContinue, ::testing::TestPartResult::kFatalFailure, false},
  };
  for (const Case& c : cases)
  {
    ::testing::TestPartResultArray failures;
    // Must start as false: after a fatal failure nothing assigns it, and false is then the
    // expected value.
    bool continued = false;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                           &failures);
      // Only this call runs under the fake reporter. Its destructor at the end of the block
      // restores normal reporting, so the expectations below count as real results of this test.
      c.check(mTree, mOptions, continued);
    }
    // Fatal, because GetTestPartResult(0) aborts the program when the array is empty.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.GetTestPartResult(0).type(), c.type);
    EXPECT_EQ(failures.GetTestPartResult(0).message(), expected);
    // The failure must point at the helper in this file that uses the macro, not at the header
    // that defines it.
    EXPECT_STREQ(failures.GetTestPartResult(0).file_name(), __FILE__);
    EXPECT_EQ(continued, c.continues);
  }
}

// Covers both kinds of pass: an exact match prints nothing, while a pass that let a difference
// through prints a note with file and line, followed by the check's message.
TEST_F(BaselineAssertionTest, APassWithSomethingToSayPrintsItWhereTheAssertionStands)
{
  ASSERT_TRUE(mTree.WriteToFile(mScratch.File("in/a.stats").c_str()));
  {
    // The enclosing block ends this capture before the second one below begins.
    CoutCapture output;
    EXPECT_STATS_MATCH_BASELINE_WITH(mTree, "a.stats", mOptions);
    EXPECT_EQ(output.Text(), "");
  }
  kexstats::BaselineCheckOptions tolerant = mOptions;
  // 12.75 against the baseline's 12.5 differs by 0.25, within 1, so the check passes but has one
  // difference to report.
  tolerant.absTolerance = 1;
  KEXStatsTreeDataTree changed;
  changed.AddChild(KEXStatsTreeDataItem_s::New("volume"));
  changed.AddChild(KEXStatsTreeDataItem_d::New(12.75));
  CoutCapture output;
  // The assertion must stay on the very next line, as the expected note carries its line number.
  const int line = __LINE__ + 1;
  EXPECT_STATS_MATCH_BASELINE_WITH(changed, "a.stats", tolerant);
  // Runs while the capture is still active. The comparison below allows for one copy of the
  // message, so the direct check must print nothing itself.
  const std::string message = kexstats::CheckAgainstBaseline(changed, "a.stats", tolerant).message;
  EXPECT_NE(message.find("let through by the options and rules: 1\n"), std::string::npos) << message;
  EXPECT_EQ(output.Text(), std::string(__FILE__) + ":" + std::to_string(line) + ": note:\n" + message);
}

// --- the run records the checks leave ---

std::string RunningTest()
{
  // Null when no test is running, so this may be called only from within a test.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test->test_suite_name()) + "." + test->name();
}

TEST_F(BaselineAssertionTest, EachCheckLeavesARecordOfItsTestVerdictOptionsAndLargestDifferences)
{
  KEXStatsTreeDataTree baseline;
  baseline.AddChild(KEXStatsTreeDataItem_s::New("volume"));
  baseline.AddChild(KEXStatsTreeDataItem_d::New(12.75));
  ASSERT_TRUE(baseline.WriteToFile(mScratch.File("in/a.stats").c_str()));
  // The difference is 0.25 / 12.75, about 0.0196, which is below 0.1. The check therefore passes
  // with one allowed and no failing difference.
  mOptions.relTolerance = 0.1;
  EXPECT_STATS_MATCH_BASELINE_WITH(mTree, "a.stats", mOptions);
  workflow::CheckRecord record;
  ASSERT_TRUE(workflow::ReadCheckRecord(mScratch.File("out"), "a.stats", record).Ok());
  EXPECT_EQ(record.test, RunningTest());
  EXPECT_EQ(record.file, "a.stats");
  EXPECT_EQ(record.verdict, "match");
  EXPECT_TRUE(record.passed);
  // Compared exactly: the tolerance must come back from the written record as the same double.
  EXPECT_EQ(record.rules.relTolerance, 0.1);
  EXPECT_EQ(record.rules.described, std::vector<std::string>{"rel tolerance 0.1"});
  EXPECT_EQ(record.allowed, 1);
  EXPECT_EQ(record.failing, 0);
  EXPECT_DOUBLE_EQ(record.largestAbsolute, 0.25);
  // 12.75 is both the baseline's value and the larger of the two, so this case does not settle
  // which of them the difference is divided by.
  EXPECT_DOUBLE_EQ(record.largestRelative, 0.25 / 12.75);
  EXPECT_EQ(record.currentHash, workflow::ContentHash(ReadBytes(mScratch.File("out/a.stats"))));
  EXPECT_EQ(record.baselineHash, workflow::ContentHash(ReadBytes(mScratch.File("in/a.stats"))));

  // The process's record names the program, every test it holds and those it runs.
  workflow::RunRecords all;
  ASSERT_TRUE(workflow::ReadRunRecords(mScratch.File("out"), all).Ok());
  // Only this process has written into the scratch out/ directory, hence one program.
  ASSERT_EQ(all.programs.size(), 1u);
  const workflow::ProgramRecord& program = all.programs.front();
  EXPECT_EQ(program.id, record.process);
  // This is the name of the test executable; renaming the build target means changing it here too.
  EXPECT_EQ(program.program, "kexstats_gtest_assertions_test");
  const std::vector<std::string>& tests = all.suites.at(program.suite);
  // binary_search needs sorted input, so these two lines also rely on the record keeping its test
  // lists in order.
  EXPECT_TRUE(std::binary_search(tests.begin(), tests.end(), RunningTest()));
  EXPECT_TRUE(std::binary_search(program.selected.begin(), program.selected.end(), RunningTest()));
  // total_test_count includes tests that a filter leaves out, so this holds under a filter as
  // well, when the selected list may be shorter.
  EXPECT_EQ(static_cast<int>(tests.size()), ::testing::UnitTest::GetInstance()->total_test_count());

  // Without a baseline the record says new.
  EXPECT_FALSE(kexstats::CheckAgainstBaseline(mTree, "b.stats", mOptions).passed);
  ASSERT_TRUE(workflow::ReadCheckRecord(mScratch.File("out"), "b.stats", record).Ok());
  EXPECT_EQ(record.verdict, "new");
  EXPECT_FALSE(record.passed);
  EXPECT_FALSE(record.baselinePresent);
}

// The record says under which rules and against which baseline the check judged, so that the
// tool judges the file the same way, and again when either has changed since.
TEST_F(BaselineAssertionTest, ARecordNamesTheRulesInForceAndTheBaselineVariantCompared)
{
  // 99 is 86.5 away from the current 12.5, far beyond the 0.5 that the rule below allows for this
  // label.
  KEXStatsTreeDataTree other;
  other.AddChild(KEXStatsTreeDataItem_s::New("volume"));
  other.AddChild(KEXStatsTreeDataItem_d::New(99));
  const std::string rules = mScratch.Write("in/kexstats.toml", "[[rule]]\nlabel = \"volume\"\nabs = 0.5\n");
  // Read directly only to learn the digest that the check's records should carry.
  workflow::Rules read;
  ASSERT_TRUE(workflow::ReadRules(mScratch.File("in"), read).Ok());
  const struct
  {
    const char* what;
    const char* variantFile; // what in/a.gcc.stats holds: "same" tree as the current one, an "other", none
    bool genericSame;        // in/a.stats holds the current tree (else another one)
    const char* update;    // KEXSTATS_UPDATE_BASELINES
    bool passed;
    bool variantUsed;      // the record's baseline is a.gcc.stats
  } cases[] = {
    {"the variant's file compared", "same", false, "none", true, true},
    {"the variant's file differs", "other", true, "none", false, true},
    {"no variant file: the generic one", "", true, "none", true, false},
    {"no variant file, the generic one differs", "", false, "none", false, false},
    {"a variant written, as it differs from the generic one", "", false, "all", true, true},
    {"the variant removed, as the generic one holds the same", "other", true, "all", true, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Earlier cases may leave a variant file behind, and the fifth has the check write one.
    // Removing a file that does not exist is no error.
    fs::remove(mScratch.File("in/a.gcc.stats"));
    ASSERT_TRUE((c.genericSame ? mTree : other).WriteToFile(mScratch.File("in/a.stats").c_str()));
    if (*c.variantFile)
    {
      ASSERT_TRUE((std::string(c.variantFile) == "same" ? mTree : other).WriteToFile(mScratch.File("in/a.gcc.stats").c_str()));
    }
    ::setenv("KEXSTATS_UPDATE_BASELINES", c.update, 1);
    // A copy, so that variant and compare do not reach the last check of this test, which expects
    // an empty compare in its record.
    kexstats::BaselineCheckOptions options = mOptions;
    options.variant = "gcc";
    options.compare = kexstats::Compare::LibraryCheck;
    const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(mTree, "a.stats", options);
    ::unsetenv("KEXSTATS_UPDATE_BASELINES");
    EXPECT_EQ(result.passed, c.passed) << result.message;
    workflow::CheckRecord record;
    ASSERT_TRUE(workflow::ReadCheckRecord(mScratch.File("out"), "a.stats", record).Ok());
    EXPECT_EQ(record.rules.rulesPath, rules);
    EXPECT_EQ(record.rules.rulesDigest, read.digest);
    EXPECT_EQ(record.rules.compare, "library");
    EXPECT_EQ(record.variant, "gcc");
    EXPECT_EQ(record.variantUsed, c.variantUsed);
    EXPECT_EQ(record.verdict, c.passed ? "match" : "differ");
    // Hashed after the check has run. In the fifth case the check has just written the variant
    // file, so the recorded hash must be that of the baseline as the update left it.
    const std::string compared = mScratch.File(c.variantUsed ? "in/a.gcc.stats" : "in/a.stats");
    EXPECT_EQ(record.baselineHash, workflow::ContentHash(ReadBytes(compared)));
  }
  // Without a rules file the record names none.
  fs::remove(rules);
  // The result is ignored, as only the record matters. This process has already checked with the
  // rules file, so the empty fields show that the file is looked up again for each check.
  kexstats::CheckAgainstBaseline(mTree, "a.stats", mOptions);
  workflow::CheckRecord record;
  ASSERT_TRUE(workflow::ReadCheckRecord(mScratch.File("out"), "a.stats", record).Ok());
  EXPECT_EQ(record.rules.rulesPath, "");
  EXPECT_EQ(record.rules.rulesDigest, "");
  EXPECT_EQ(record.rules.compare, "");
}

// Covers a collision within one process, a collision with another process of the same run, and a
// repeated write by one test, which must not count.
TEST_F(BaselineAssertionTest, TwoTestsWritingOneFileInOneRunFailNamingBoth)
{
  const std::string self = RunningTest();
  // Another test of this process wrote it first.
  kexstats::NoteCurrentTest("Mesh.Other");
  kexstats::CheckAgainstBaseline(mTree, "a.stats", mOptions);
  // Back to the real name before the second write; otherwise both writes would belong to
  // Mesh.Other and there would be no collision.
  kexstats::NoteCurrentTest(self);
  std::string message = CheckMessage();
  EXPECT_NE(message.find("two tests write one current file in this run: a.stats was written by Mesh.Other and now by " + self),
            std::string::npos)
    << message;
  // Another process of the same run, known by the run's start: its record is newer than it.
  workflow::RunStart start;
  // Taken before the time of the record below. A record older than the run's start would not show
  // that its file was written in this run.
  start.started = workflow::TimeNow();
  ASSERT_TRUE(workflow::WriteRunStart(mScratch.File("out"), start).Ok());
  workflow::CheckRecord earlier;
  earlier.test = "Mesh.Elsewhere";
  earlier.file = "c.stats";
  // An id that is not this process's own, so the collision can be found only through the record on
  // disk.
  earlier.process = "other-1-2";
  earlier.time = workflow::TimeNow();
  ASSERT_TRUE(workflow::WriteCheckRecord(mScratch.File("out"), earlier).Ok());
  // c.stats has no baseline either, so the test searches for the collision text instead of relying
  // on the verdict.
  message = kexstats::CheckAgainstBaseline(mTree, "c.stats", mOptions).message;
  EXPECT_NE(message.find("c.stats was written by Mesh.Elsewhere and now by " + self), std::string::npos) << message;
  // The same test writing its file again is no collision.
  kexstats::CheckAgainstBaseline(mTree, "d.stats", mOptions);
  message = kexstats::CheckAgainstBaseline(mTree, "d.stats", mOptions).message;
  EXPECT_EQ(message.find("two tests"), std::string::npos) << message;
}

// --- stats file names from the running test ---

TEST(StatsFileName, NamesTheRunningTest)
{
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest(), "StatsFileName.NamesTheRunningTest.stats");
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest("second"), "StatsFileName.NamesTheRunningTest.second.stats");
}

// A slash becomes a hyphen, and other unsafe bytes become a plus sign with two uppercase hex
// digits: a space gives +20. A dot inside a part becomes +2E, since plain dots separate the parts.
// A two-byte UTF-8 letter is escaped byte by byte, as in +C3+A9. An empty suffix adds no part.
TEST(StatsFileName, KeepsOnlySafeCharactersAndEscapesTheRest)
{
  struct Case
  {
    const char* suite;
    const char* test;
    const char* suffix;
    const char* expected;
  };
  const Case cases[] = {
    {"Suite", "Test", "", "Suite.Test.stats"},
    {"Prefix/Suite", "Test/3", "", "Prefix-Suite.Test-3.stats"},
    {"Suite", "Test", "box/x y", "Suite.Test.box-x+20y.stats"},
    {"a.b", "c\\d", "..", "a+2Eb.c+5Cd.+2E+2E.stats"},
    {"Su\xC3\xA9te", "T\nt", "", "Su+C3+A9te.T+0At.stats"},
  };
  for (const Case& c : cases) EXPECT_EQ(kexstats::StatsFileNameForTest(c.suite, c.test, c.suffix), c.expected);
}

TEST(StatsFileName, DistinctNamesGiveDistinctFiles)
{
  // Names that differ only in the characters that a file name cannot hold as they are, in
  // every part, and names that look like another's escape.
  const std::vector<std::string> parts = {"a b", "a_b", "a-b", "a/b", "a.b", "a+b", "a+20b", "a+2Db", "ab",
                                          "\xC3\xA9", "\xC3\xBC", "_", "-", "", "a\nb"};
  // Maps each file name to the names that produced it. emplace keeps the first entry, so a clash
  // can report both.
  std::map<std::string, std::string> seen;
  for (const std::string& part : parts)
    for (int place = 0; place < 3; ++place)
    {
      // Puts the part in one place at a time, with ordinary names in the others. For example, a/b
      // takes the hyphen, so a-b must come out differently, and a+2Db must not match an escaped
      // hyphen.
      const std::string suite = place == 0 ? part : "Mesh", test = place == 1 ? part : "Cube", suffix = place == 2 ? part : "";
      const std::string file = kexstats::StatsFileNameForTest(suite, test, suffix);
      // None of the parts holds a bar, so different triples give different strings.
      const std::string names = suite + "|" + test + "|" + suffix;
      const auto inserted = seen.emplace(file, names);
      EXPECT_TRUE(inserted.second || inserted.first->second == names)
        << file << " stands for both " << inserted.first->second << " and " << names;
    }
}

class StatsFileNameParam : public ::testing::TestWithParam<int>
{
};

// GoogleTest names these Sizes/StatsFileNameParam and NamesEachInstanceApart/0 or /1, and the
// slashes become hyphens. The number is the position in the value list: 7 gives 0 and 9 gives 1.
TEST_P(StatsFileNameParam, NamesEachInstanceApart)
{
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest(),
            "Sizes-StatsFileNameParam.NamesEachInstanceApart-" + std::to_string(GetParam() == 7 ? 0 : 1) + ".stats");
}
// The order matters: the test above expects 7 first. Both values differ from their positions, so a
// name built from the value would fail.
INSTANTIATE_TEST_SUITE_P(Sizes, StatsFileNameParam, ::testing::Values(7, 9));

template <typename T>
class StatsFileNameTyped : public ::testing::Test
{
};
using NameTypes = ::testing::Types<int, double>;
// The empty last argument: no name generator, and no empty variadic argument list.
TYPED_TEST_SUITE(StatsFileNameTyped, NameTypes, );

TYPED_TEST(StatsFileNameTyped, NamesEachTypeApart)
{
  // GoogleTest numbers typed suites by place in NameTypes, so int must stay first. Here the index
  // belongs to the suite's part of the name, not the test's.
  const std::string index = std::is_same<TypeParam, int>::value ? "0" : "1";
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest(), "StatsFileNameTyped-" + index + ".NamesEachTypeApart.stats");
}
} // namespace
