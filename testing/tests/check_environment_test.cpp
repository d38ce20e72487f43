// Tests of the baseline check with its directories from the environment, as the library's own
// path functions take them. The library reads each variable once per process, so every case
// runs in a child process of its own, in a scratch working directory.
#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeUtilities.h"

#include "child_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

struct Variables
{
  const char* output; // ZUL_PQS_OUT, null: not set
  const char* input;  // KEXStatsTree_InputPath
  const char* zulInput; // ZUL_PQS_IN
};

// Runs iBody in a child process whose working directory is a fresh scratch directory holding
// out/, in/ and zin/, with the three variables as given and no update mode.
void InChild(const Variables& iVariables, const std::function<void(KEXStatsTreeDataTree&)>& iBody)
{
  ScratchDir scratch;
  for (const char* directory : {"out", "in", "zin"}) fs::create_directory(scratch.File(directory));
  RunInChildProcess([&] {
    ASSERT_EQ(0, ::chdir(scratch.Path().c_str()));
    SetOrUnsetEnv("ZUL_PQS_OUT", iVariables.output);
    SetOrUnsetEnv("KEXStatsTree_InputPath", iVariables.input);
    SetOrUnsetEnv("ZUL_PQS_IN", iVariables.zulInput);
    ::unsetenv("KEXSTATS_UPDATE_BASELINES");
    KEXStatsTreeDataTree tree;
    tree.AddChild(KEXStatsTreeDataItem_d::New(1.5));
    iBody(tree);
  });
}

TEST(CheckEnvironment, DirectoriesComeFromTheLibrarysPathRules)
{
  struct Case
  {
    const char* what;
    Variables variables;
    const char* baselineDirectory;
  };
  const Case cases[] = {
    {"KEXStatsTree_InputPath first", {"out", "in", "zin"}, "in"},
    {"ZUL_PQS_IN when KEXStatsTree_InputPath is not set", {"out", nullptr, "zin"}, "zin"},
    {"ZUL_PQS_IN when KEXStatsTree_InputPath is empty", {"out", "", "zin"}, "zin"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    InChild(c.variables, [&](KEXStatsTreeDataTree& ioTree) {
      const std::string baseline = std::string(c.baselineDirectory) + "/t.stats";
      ASSERT_TRUE(ioTree.WriteToFile(baseline.c_str()));
      const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(ioTree, "t.stats");
      EXPECT_TRUE(result.passed) << result.message;
      EXPECT_EQ(result.currentPath, "out/t.stats");
      EXPECT_EQ(result.baselinePath, baseline);
    });
  }
}

// The variables of a harness that forgot them, or set them to one directory: the check would
// compare the file with itself.
TEST(CheckEnvironment, ForgottenOrSharedDirectoriesAreRefusedNamingTheVariables)
{
  struct Case
  {
    const char* what;
    Variables variables;
    const char* expected;
  };
  const Case cases[] = {
    {"both at one directory", {"out", "out", nullptr},
     "  current file:  out/t.stats\n  baseline file: out/t.stats\n"
     "  current file from:  ZUL_PQS_OUT=out\n"
     "  baseline file from: KEXStatsTree_InputPath=out\n"},
    {"ZUL_PQS_IN at the output directory", {"out", "", "./out"},
     "  current file:  out/t.stats\n  baseline file: ./out/t.stats\n"
     "  current file from:  ZUL_PQS_OUT=out\n"
     "  baseline file from: ZUL_PQS_IN=./out (KEXStatsTree_InputPath not set)\n"},
    {"the baseline directory is the working directory", {nullptr, ".", nullptr},
     "  current file:  t.stats\n  baseline file: ./t.stats\n"
     "  current file from:  ZUL_PQS_OUT not set\n"
     "  baseline file from: KEXStatsTree_InputPath=.\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    InChild(c.variables, [&](KEXStatsTreeDataTree& ioTree) {
      const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(ioTree, "t.stats");
      EXPECT_FALSE(result.passed);
      EXPECT_EQ(result.message,
                std::string("baseline check of t.stats FAILED: the current file and the baseline are one file: the check "
                            "would compare the file with itself and pass whatever the data\n") +
                  c.expected +
                  "Set ZUL_PQS_OUT to the directory for current files and KEXStatsTree_InputPath (or ZUL_PQS_IN) to the "
                  "directory of the baselines: two different directories.\n");
      EXPECT_FALSE(fs::exists("t.stats"));
      EXPECT_FALSE(fs::exists("out/t.stats"));
    });
  }
}

// Without a baseline directory the check would read and write baselines wherever the test
// runs (the build folder, under CTest): it refuses before anything is written, update mode or
// not.
TEST(CheckEnvironment, WithoutABaselineDirectoryTheCheckRefusesNamingTheVariables)
{
  struct Case
  {
    const char* what;
    Variables variables;
    const char* update;
  };
  const Case cases[] = {
    {"no variable set", {nullptr, nullptr, nullptr}, nullptr},
    {"no variable set, first baselines asked for", {nullptr, nullptr, nullptr}, "missing"},
    {"only the output directory", {"out", nullptr, nullptr}, "all"},
    {"both baseline variables empty", {"out", "", ""}, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    InChild(c.variables, [&](KEXStatsTreeDataTree& ioTree) {
      SetOrUnsetEnv("KEXSTATS_UPDATE_BASELINES", c.update);
      ::unsetenv("CI");
      const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(ioTree, "t.stats");
      EXPECT_FALSE(result.passed);
      EXPECT_EQ(result.message, "baseline check of t.stats FAILED: no baseline directory: set KEXStatsTree_InputPath (or "
                                "ZUL_PQS_IN) to the directory of the baselines, or give baselineDirectory in the options; "
                                "without one the check would read and write baselines wherever the test runs\n");
      EXPECT_FALSE(fs::exists("t.stats"));
      EXPECT_TRUE(fs::is_empty("out"));
    });
  }
}

// A directory passed to the check stands for its own side only; the other still comes from
// the environment, and a variable that changes after the first look-up is not seen.
TEST(CheckEnvironment, AGivenDirectoryReplacesOnlyItsOwnSide)
{
  InChild({"out", "in", nullptr}, [](KEXStatsTreeDataTree& ioTree) {
    ASSERT_TRUE(ioTree.WriteToFile("zin/t.stats"));
    ASSERT_TRUE(ioTree.WriteToFile("in/t.stats"));
    kexstats::BaselineCheckOptions options;
    options.baselineDirectory = "zin";
    kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(ioTree, "t.stats", options);
    EXPECT_TRUE(result.passed) << result.message;
    EXPECT_EQ(result.currentPath, "out/t.stats");
    EXPECT_EQ(result.baselinePath, "zin/t.stats");

    ::setenv("ZUL_PQS_OUT", "elsewhere", 1);
    options = kexstats::BaselineCheckOptions();
    options.outputDirectory = "zin";
    result = kexstats::CheckAgainstBaseline(ioTree, "t.stats", options);
    EXPECT_TRUE(result.passed) << result.message;
    EXPECT_EQ(result.currentPath, "zin/t.stats");
    EXPECT_EQ(result.baselinePath, "in/t.stats");
    EXPECT_EQ(kexstats::CheckAgainstBaseline(ioTree, "t.stats").currentPath, "out/t.stats");
  });
}
} // namespace
