// Tests of the GoogleTest assertions of the baseline check and of the stats file names made
// from the running test. The assertions' own failures are caught with GoogleTest's reporter
// for testing assertions, so their exact messages can be checked.
#include "KEXStatsTreeGTest.h"
#include "KEXStatsTreeUtilities.h"

#include "scratch_dir.h"
#include "cout_capture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A tree, option directories in a scratch directory, and the failures its assertions record.
class BaselineAssertionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ::unsetenv("KEXSTATS_UPDATE_BASELINES");
    fs::create_directory(mScratch.File("out"));
    fs::create_directory(mScratch.File("in"));
    mOptions.outputDirectory = mScratch.File("out");
    mOptions.baselineDirectory = mScratch.File("in");
    mTree.AddChild(KEXStatsTreeDataItem_s::New("volume"));
    mTree.AddChild(KEXStatsTreeDataItem_d::New(12.5));
  }

  // What the same check says, run directly.
  std::string CheckMessage() { return kexstats::CheckAgainstBaseline(mTree, "a.stats", mOptions).message; }

  ScratchDir mScratch;
  kexstats::BaselineCheckOptions mOptions;
  KEXStatsTreeDataTree mTree;
};

void ExpectAndContinue(KEXStatsTreeDataTree& ioTree, const kexstats::BaselineCheckOptions& iOptions, bool& oContinued)
{
  EXPECT_STATS_MATCH_BASELINE_WITH(ioTree, "a.stats", iOptions);
  oContinued = true;
}

void AssertAndContinue(KEXStatsTreeDataTree& ioTree, const kexstats::BaselineCheckOptions& iOptions, bool& oContinued)
{
  ASSERT_STATS_MATCH_BASELINE_WITH(ioTree, "a.stats", iOptions);
  oContinued = true;
}

TEST_F(BaselineAssertionTest, AFailedCheckFailsWithTheChecksMessageFatallyOnlyForAssert)
{
  const std::string expected = CheckMessage();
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
    bool continued = false;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                           &failures);
      c.check(mTree, mOptions, continued);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.GetTestPartResult(0).type(), c.type);
    EXPECT_EQ(failures.GetTestPartResult(0).message(), expected);
    EXPECT_STREQ(failures.GetTestPartResult(0).file_name(), __FILE__);
    EXPECT_EQ(continued, c.continues);
  }
}

TEST_F(BaselineAssertionTest, APassWithSomethingToSayPrintsItWhereTheAssertionStands)
{
  ASSERT_TRUE(mTree.WriteToFile(mScratch.File("in/a.stats").c_str()));
  {
    CoutCapture output;
    EXPECT_STATS_MATCH_BASELINE_WITH(mTree, "a.stats", mOptions);
    EXPECT_EQ(output.Text(), "");
  }
  kexstats::BaselineCheckOptions tolerant = mOptions;
  tolerant.absTolerance = 1;
  KEXStatsTreeDataTree changed;
  changed.AddChild(KEXStatsTreeDataItem_s::New("volume"));
  changed.AddChild(KEXStatsTreeDataItem_d::New(12.75));
  CoutCapture output;
  const int line = __LINE__ + 1;
  EXPECT_STATS_MATCH_BASELINE_WITH(changed, "a.stats", tolerant);
  const std::string message = kexstats::CheckAgainstBaseline(changed, "a.stats", tolerant).message;
  EXPECT_NE(message.find("let through by the options and rules: 1\n"), std::string::npos) << message;
  EXPECT_EQ(output.Text(), std::string(__FILE__) + ":" + std::to_string(line) + ": note:\n" + message);
}

// --- stats file names from the running test ---

TEST(StatsFileName, NamesTheRunningTest)
{
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest(), "StatsFileName.NamesTheRunningTest.stats");
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest("second"), "StatsFileName.NamesTheRunningTest.second.stats");
}

TEST(StatsFileName, KeepsOnlySafeCharacters)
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
    {"Suite", "Test", "box/x y", "Suite.Test.box-x_y.stats"},
    {"a.b", "c\\d", "..", "a_b.c_d.__.stats"},
    {"Su\xC3\xA9te", "T\nt", "", "Su__te.T_t.stats"},
  };
  for (const Case& c : cases) EXPECT_EQ(kexstats::StatsFileNameForTest(c.suite, c.test, c.suffix), c.expected);
}

class StatsFileNameParam : public ::testing::TestWithParam<int>
{
};

TEST_P(StatsFileNameParam, NamesEachInstanceApart)
{
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest(),
            "Sizes-StatsFileNameParam.NamesEachInstanceApart-" + std::to_string(GetParam() == 7 ? 0 : 1) + ".stats");
}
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
  const std::string index = std::is_same<TypeParam, int>::value ? "0" : "1";
  EXPECT_EQ(kexstats::StatsFileNameForCurrentTest(), "StatsFileNameTyped-" + index + ".NamesEachTypeApart.stats");
}
} // namespace
