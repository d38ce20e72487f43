// GoogleTest assertions for baseline checks, and stats file names made from the running test.
//
//   EXPECT_STATS_MATCH_BASELINE(tree, kexstats::StatsFileNameForCurrentTest());
//   ASSERT_STATS_MATCH_BASELINE_WITH(tree, "part.stats", options);
#ifndef KEXSTATS_TESTING_GTEST_H
#define KEXSTATS_TESTING_GTEST_H

#include "KEXStatsTreeBaselineCheck.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace kexstats
{
// The stats file name of the running test (see StatsFileNameForTest); iSuffix tells apart
// several checks of one test. Empty outside a test, which the check refuses.
inline std::string StatsFileNameForCurrentTest(const std::string& iSuffix = std::string())
{
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? StatsFileNameForTest(test->test_suite_name(), test->name(), iSuffix) : std::string();
}

namespace gtest_detail
{
// Where the assertion stands; made with parentheses, which keep it one macro argument.
struct Where
{
  Where(const char* iFile, int iLine) : file(iFile), line(iLine) {}
  const char* file;
  int line;
};

// Tells the run records which program runs and which test is running (see NoteTestProgram):
// registered once per program by the inline variable below, before main runs.
class RunListener : public ::testing::EmptyTestEventListener
{
public:
  void OnTestProgramStart(const ::testing::UnitTest& iUnitTest) override
  {
    TestProgram program;
#ifdef GTEST_FLAG_GET
    const bool alsoDisabled = GTEST_FLAG_GET(also_run_disabled_tests);
#else // GoogleTest before 1.12
    const bool alsoDisabled = ::testing::GTEST_FLAG(also_run_disabled_tests);
#endif
    for (int suiteIndex = 0; suiteIndex < iUnitTest.total_test_suite_count(); ++suiteIndex)
    {
      const ::testing::TestSuite& suite = *iUnitTest.GetTestSuite(suiteIndex);
      for (int testIndex = 0; testIndex < suite.total_test_count(); ++testIndex)
      {
        const ::testing::TestInfo& test = *suite.GetTestInfo(testIndex);
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        const bool disabled = name.compare(0, 9, "DISABLED_") == 0 || name.find(".DISABLED_") != std::string::npos;
        if (alsoDisabled || !disabled) program.tests.push_back(name);
        if (test.should_run()) program.selected.push_back(name);
      }
    }
    NoteTestProgram(program);
  }
  void OnTestStart(const ::testing::TestInfo& iTest) override
  {
    NoteCurrentTest(std::string(iTest.test_suite_name()) + "." + iTest.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { NoteCurrentTest(std::string()); }
};

inline bool RegisterRunListener()
{
  ::testing::UnitTest::GetInstance()->listeners().Append(new RunListener);
  return true;
}
inline const bool kRunListenerRegistered = RegisterRunListener();

// A number as the reports write it: every digit that tells it apart.
inline std::string EvidenceNumber(double iValue)
{
  std::ostringstream text;
  text.precision(17);
  text << iValue;
  return text.str();
}

// The text as XML attribute text.
inline std::string EvidenceMarkup(const std::string& iText)
{
  std::string markup;
  for (char c : iText)
    markup += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
  return markup;
}

// Leaves the check's evidence where CI readers look: test properties in GoogleTest's XML
// report ("kexstats <file> verdict", "... largest absolute difference", "... largest relative
// difference", "... accept"), and, under CTest (see RunsUnderCTest), the largest relative
// difference as a measurement in the test's output, which ctest -T Test puts in Test.xml.
inline void RecordEvidence(const std::string& iFileName, const BaselineCheckResult& iResult)
{
  const std::string key = "kexstats " + iFileName + " ";
  ::testing::Test::RecordProperty(key + "file", iResult.currentPath);
  ::testing::Test::RecordProperty(key + "verdict", iResult.verdict.empty() ? std::string("refused") : iResult.verdict);
  ::testing::Test::RecordProperty(key + "largest absolute difference", EvidenceNumber(iResult.largestAbsoluteDifference));
  ::testing::Test::RecordProperty(key + "largest relative difference", EvidenceNumber(iResult.largestRelativeDifference));
  if (!iResult.acceptCommand.empty()) ::testing::Test::RecordProperty(key + "accept", iResult.acceptCommand);
  if (!RunsUnderCTest()) return;
  std::cout << "<DartMeasurement name=\"" << EvidenceMarkup(iFileName) << " largest relative difference\" type=\"numeric/double\">"
            << EvidenceNumber(iResult.largestRelativeDifference) << "</DartMeasurement>\n"
            << std::flush;
}

// The assertion of the macros below: fails with the check's message; a pass with something
// to say (warnings, what the options let through, a baseline written) prints it on std::cout,
// placed like a failure so that a person finds the check.
inline ::testing::AssertionResult MatchesBaseline(const char*, const char*, const char*, const char*,
                                                  KEXStatsTreeDataTree& iCurrent, const std::string& iFileName,
                                                  const BaselineCheckOptions& iOptions, const Where& iWhere)
{
  const BaselineCheckResult result = CheckAgainstBaseline(iCurrent, iFileName, iOptions);
  RecordEvidence(iFileName, result);
  if (!result.passed) return ::testing::AssertionFailure() << result.message;
  if (!result.message.empty()) std::cout << iWhere.file << ":" << iWhere.line << ": note:\n" << result.message << std::flush;
  return ::testing::AssertionSuccess();
}
} // namespace gtest_detail
} // namespace kexstats

#define KEXSTATS_GTEST_WHERE_ ::kexstats::gtest_detail::Where(__FILE__, __LINE__)

// Checks the tree against its baseline stats file with CheckAgainstBaseline; the failure
// message is the check's.
#define EXPECT_STATS_MATCH_BASELINE(tree, fileName) \
  EXPECT_STATS_MATCH_BASELINE_WITH(tree, fileName, ::kexstats::BaselineCheckOptions())
#define ASSERT_STATS_MATCH_BASELINE(tree, fileName) \
  ASSERT_STATS_MATCH_BASELINE_WITH(tree, fileName, ::kexstats::BaselineCheckOptions())
#define EXPECT_STATS_MATCH_BASELINE_WITH(tree, fileName, options) \
  EXPECT_PRED_FORMAT4(::kexstats::gtest_detail::MatchesBaseline, tree, fileName, options, KEXSTATS_GTEST_WHERE_)
#define ASSERT_STATS_MATCH_BASELINE_WITH(tree, fileName, options) \
  ASSERT_PRED_FORMAT4(::kexstats::gtest_detail::MatchesBaseline, tree, fileName, options, KEXSTATS_GTEST_WHERE_)

#endif
