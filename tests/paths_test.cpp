// Tests of the full paths of baseline and output stats files: which directory each takes from
// the environment, the join, and that each variable is looked up once, by the first call that
// needs it. Every test runs in its own child process, since settings are read once per
// process.
#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreeUtils.h"
#include "child_process.h"
#include "getenv_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds stats file paths under chosen environments and checks both the joined text and how often
// each variable was looked up. A baseline path takes its directory from the first variable and
// falls back to the second when the first is unset or empty; an output path uses only the third. A
// setting keeps what its first lookup found, so a test must prepare the environment before the
// first call that needs it. Later changes to the environment then serve to show that the kept
// value is used.
const char* const kInputPath = "KEXStatsTree_InputPath";
const char* const kZULInputPath = "ZUL_PQS_IN";
const char* const kOutputPath = "ZUL_PQS_OUT";

// The path starts with a placeholder, so a call that reports success without writing its result
// shows up as a wrong path. The text is copied into the returned std::string before the local
// object goes away.
std::string Baseline(const char* iFileName)
{
  KEXUnicodeString fullPath("not yet set");
  EXPECT_EQ(1, KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName(iFileName, fullPath));
  return fullPath.ConvertToChar();
}

// Counterpart of Baseline for output files. Both go through the process-wide settings, so repeated
// calls within one child show whether the first value is kept.
std::string Output(const char* iFileName)
{
  KEXUnicodeString fullPath("not yet set");
  EXPECT_EQ(1, KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName(iFileName, fullPath));
  return fullPath.ConvertToChar();
}

TEST(PathsTest, BaselineDirectory)
{
  struct Case
  {
    const char* description;
    const char* inputPath; // null: not set
    const char* zulInputPath;
    const char* fileName;
    const char* expected;
    // Expected lookups of the second variable: 0 when the first one gives a directory, 1 when the
    // fallback is needed, even if the fallback is then unset.
    int zulLookups;
  };
  // An empty directory adds no slash, so "base.stats" stays relative instead of becoming
  // "/base.stats". The UTF-8 literals are split after \xA9 because a hexadecimal escape takes in
  // every hex digit that follows, and the "e" of "es" is one; the "s" in the file name is not, so
  // that literal needs no split.
  const Case cases[] = {
      {"KEXStatsTree_InputPath comes first", "/kex/in", "/zul/in", "base.stats", "/kex/in/base.stats", 0},
      {"KEXStatsTree_InputPath alone", "/kex/in", nullptr, "base.stats", "/kex/in/base.stats", 0},
      {"a directory ending in a slash gets no second one", "/kex/in/", "/zul/in", "base.stats", "/kex/in/base.stats",
       0},
      {"a relative directory", "rel/dir", nullptr, "base.stats", "rel/dir/base.stats", 0},
      {"KEXStatsTree_InputPath not set", nullptr, "/zul/in", "base.stats", "/zul/in/base.stats", 1},
      {"KEXStatsTree_InputPath set to the empty text", "", "/zul/in", "base.stats", "/zul/in/base.stats", 1},
      {"neither is set: the join has an empty directory", nullptr, nullptr, "base.stats", "base.stats", 1},
      {"both are empty", "", "", "base.stats", "base.stats", 1},
      {"a file name with a directory of its own", "/kex/in", nullptr, "sub/base.stats", "/kex/in/sub/base.stats", 0},
      {"UTF-8 directory and file name",
       "/donn\xC3\xA9"
       "es",
       nullptr, "r\xC3\xA9sultat.stats",
       "/donn\xC3\xA9"
       "es/r\xC3\xA9sultat.stats",
       0},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    RunInChildProcess(
        [&row]
        {
          // The environment must be complete before Baseline runs, since that call performs the
          // lookups.
          SetOrUnsetEnv(kInputPath, row.inputPath);
          SetOrUnsetEnv(kZULInputPath, row.zulInputPath);
          ::setenv(kOutputPath, "/never/used", 1);
          EXPECT_EQ(row.expected, Baseline(row.fileName));
          // One lookup is expected even in the rows where the variable is unset or empty.
          EXPECT_EQ(1, GetenvCallCount(kInputPath));
          EXPECT_EQ(row.zulLookups, GetenvCallCount(kZULInputPath));
          // The output variable holds a directory that would be visible in the path if it were
          // used; the count also catches a lookup whose value is thrown away.
          EXPECT_EQ(0, GetenvCallCount(kOutputPath));
        });
  }
}

TEST(PathsTest, OutputDirectory)
{
  struct Case
  {
    const char* description;
    const char* outputPath; // null: not set
    const char* fileName;
    const char* expected;
  };
  // There is no fallback here: unset and empty both give the bare file name, although the two
  // baseline variables hold a directory.
  const Case cases[] = {
      {"the output directory", "/zul/out", "run.stats", "/zul/out/run.stats"},
      {"a directory ending in a slash", "/zul/out/", "run.stats", "/zul/out/run.stats"},
      {"not set: the join has an empty directory", nullptr, "run.stats", "run.stats"},
      {"set to the empty text", "", "run.stats", "run.stats"},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    RunInChildProcess(
        [&row]
        {
          SetOrUnsetEnv(kOutputPath, row.outputPath);
          ::setenv(kInputPath, "/never/used", 1);
          ::setenv(kZULInputPath, "/never/used", 1);
          EXPECT_EQ(row.expected, Output(row.fileName));
          EXPECT_EQ(1, GetenvCallCount(kOutputPath));
          EXPECT_EQ(0, GetenvCallCount(kInputPath));
          EXPECT_EQ(0, GetenvCallCount(kZULInputPath));
        });
  }
}

TEST(PathsTest, FileNameIsKeptAndFullPathReplaced)
{
  RunInChildProcess(
      []
      {
        ::setenv(kInputPath, "/kex/in", 1);
        ::setenv(kOutputPath, "/zul/out", 1);
        const KEXUnicodeString fileName("name.stats");
        // The old content is longer than either result, so leftover characters would show. The
        // second call below reuses the object and must replace the first path, not extend it.
        KEXUnicodeString fullPath("/a/much/longer/path/that/was/there/before.stats");
        EXPECT_EQ(1, KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName(fileName, fullPath));
        EXPECT_STREQ("/kex/in/name.stats", fullPath.ConvertToChar());
        EXPECT_EQ(1, KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName(fileName, fullPath));
        EXPECT_STREQ("/zul/out/name.stats", fullPath.ConvertToChar());
        EXPECT_STREQ("name.stats", fileName.ConvertToChar());
      });
}

TEST(PathsTest, SameObjectAsBothArguments)
{
  struct Case
  {
    const char* description;
    const char* inputPath;
    // Lets a row choose the function to call. Both take the file name by const reference and write
    // the path through the second parameter.
    unsigned char (*make)(const KEXUnicodeString&, KEXUnicodeString&);
    const char* expected;
  };
  const Case cases[] = {
      {"output path", nullptr, &KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName, "/zul/out/same.stats"},
      {"baseline path from KEXStatsTree_InputPath", "/kex/in",
       &KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName, "/kex/in/same.stats"},
      {"baseline path from ZUL_PQS_IN", nullptr, &KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName,
       "/zul/in/same.stats"},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    RunInChildProcess(
        [&row]
        {
          SetOrUnsetEnv(kInputPath, row.inputPath);
          ::setenv(kZULInputPath, "/zul/in", 1);
          ::setenv(kOutputPath, "/zul/out", 1);
          KEXUnicodeString path("same.stats");
          // The const reference and the output refer to one object. An implementation that cleared
          // or overwrote the output before reading the file name would lose "same.stats" and fail
          // here.
          EXPECT_EQ(1, row.make(path, path));
          EXPECT_STREQ(row.expected, path.ConvertToChar());
        });
  }
}

TEST(PathsTest, BaselineVariablesAreLookedUpOnceByTheFirstCall)
{
  RunInChildProcess(
      []
      {
        ::unsetenv(kInputPath);
        ::setenv(kZULInputPath, "/zul/one", 1);
        // Zero at this point shows that the lookup waits for the first use and does not happen at
        // program start, when the value set above would be missed.
        EXPECT_EQ(0, GetenvCallCount(kInputPath));
        EXPECT_EQ(0, GetenvCallCount(kZULInputPath));
        EXPECT_EQ("/zul/one/a.stats", Baseline("a.stats"));

        ::setenv(kInputPath, "/kex/two", 1);
        ::setenv(kZULInputPath, "/zul/two", 1);
        // The first variable is set by now, yet its absence was remembered, so the fallback still
        // applies, and with its old value "/zul/one".
        EXPECT_EQ("/zul/one/b.stats", Baseline("b.stats"));
        EXPECT_EQ("/zul/one/c.stats", Baseline("c.stats"));
        EXPECT_EQ(1, GetenvCallCount(kInputPath));
        EXPECT_EQ(1, GetenvCallCount(kZULInputPath));
      });
}

TEST(PathsTest, ZULInputPathStaysUnreadWhileTheFirstChoiceIsSet)
{
  RunInChildProcess(
      []
      {
        ::setenv(kInputPath, "/kex/in", 1);
        ::setenv(kZULInputPath, "/zul/early", 1);
        EXPECT_EQ("/kex/in/a.stats", Baseline("a.stats"));
        EXPECT_EQ("/kex/in/b.stats", Baseline("b.stats"));
        EXPECT_EQ(0, GetenvCallCount(kZULInputPath));
        // Its first lookup is still to come, so a later value is what it reads.
        ::setenv(kZULInputPath, "/zul/late", 1);
        // Reading the setting directly makes its first lookup. Had a Baseline call already fetched
        // it, the text would be "/zul/early".
        EXPECT_STREQ("/zul/late", KEXStatsTreeEnvOptions::_ZULPQSInputPath.GetStringValue().ConvertToChar());
      });
}

TEST(PathsTest, OutputVariableIsLookedUpOnceByTheFirstCall)
{
  RunInChildProcess(
      []
      {
        ::setenv(kOutputPath, "/zul/one", 1);
        EXPECT_EQ(0, GetenvCallCount(kOutputPath));
        EXPECT_EQ("/zul/one/a.stats", Output("a.stats"));
        ::unsetenv(kOutputPath);
        // Removing the variable does not empty the setting, just as the new value set below does
        // not replace it.
        EXPECT_EQ("/zul/one/b.stats", Output("b.stats"));
        ::setenv(kOutputPath, "/zul/two", 1);
        EXPECT_EQ("/zul/one/c.stats", Output("c.stats"));
        EXPECT_EQ(1, GetenvCallCount(kOutputPath));
      });
}

TEST(PathsTest, UnsetAtTheFirstCallStaysUnset)
{
  RunInChildProcess(
      []
      {
        ::unsetenv(kOutputPath);
        EXPECT_EQ("a.stats", Output("a.stats"));
        ::setenv(kOutputPath, "/zul/late", 1);
        // Being unset counts as a result too: a setting that looked again while empty would give
        // "/zul/late/b.stats".
        EXPECT_EQ("b.stats", Output("b.stats"));
      });
}

TEST(PathsTest, DirectoryAssignedThroughTheSettingStands)
{
  RunInChildProcess(
      []
      {
        ::setenv(kOutputPath, "/from/env", 1);
        ::setenv(kInputPath, "/from/env", 1);
        // GetStringValue gives access to the stored text itself, so the assignment replaces it for
        // later calls. The environment holds "/from/env" beforehand, so a lookup that came later
        // and overwrote the assignment would show in the path.
        KEXStatsTreeEnvOptions::_OutputPath.GetStringValue() = "/assigned/out";
        KEXStatsTreeEnvOptions::_InputPath.GetStringValue() = "";
        ::setenv(kZULInputPath, "/zul/in", 1);
        EXPECT_EQ("/assigned/out/a.stats", Output("a.stats"));
        // The emptied first setting must not be filled again from the environment, which would
        // give "/from/env/a.stats".
        EXPECT_EQ("/zul/in/a.stats", Baseline("a.stats")) << "an emptied first choice falls back to ZUL_PQS_IN";
      });
}
} // namespace
