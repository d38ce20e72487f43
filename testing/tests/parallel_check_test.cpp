// Tests of baseline checks in test processes that run at once and share one current file, as
// the same test run by several jobs of a suite does: no update mode fails for what another
// process wrote meanwhile.
#include "KEXStatsTreeBaselineCheck.h"

#include "instrumented_run.h"
#include "scratch_dir.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

#if defined(KEXSTATS_BUILT_WITH_ASAN) || defined(KEXSTATS_BUILT_WITH_TSAN)
const int kProcesses = 8;
#else
const int kProcesses = 16;
#endif
const int kRounds = 10;

// Runs one check of the tree of the stats file iSource in each of kProcesses child processes,
// released together; the number of checks that failed, each one's message printed.
int ChecksFailedAtOnce(const std::string& iSource, const kexstats::BaselineCheckOptions& iOptions, const char* iMode)
{
  std::fflush(nullptr);
  int start[2];
  if (::pipe(start) != 0) return kProcesses;
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process)
  {
    const pid_t child = ::fork();
    if (child != 0)
    {
      children.push_back(child);
      continue;
    }
    ::close(start[1]);
    ::setenv("KEXSTATS_UPDATE_BASELINES", iMode, 1);
    ::unsetenv("CI");
    std::unique_ptr<KEXStatsTreeDataTree> tree(KEXStatsTreeDataTree::ReadFromFile(iSource.c_str()));
    char go;
    if (::read(start[0], &go, 1) != 0 || !tree) ::_exit(1);
    const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(*tree, "shared.stats", iOptions);
    if (!result.passed) std::fprintf(stderr, "process %d: %s", process, result.message.c_str());
    std::fflush(nullptr);
    ::_exit(result.passed ? 0 : 1);
  }
  ::close(start[0]);
  ::close(start[1]); // every child reads the end of the pipe at once
  int failed = 0;
  for (const pid_t child : children)
  {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed + (kProcesses - static_cast<int>(children.size()));
}

TEST(ParallelChecks, UpdateModesNeverFailForWhatAnotherProcessWroteMeanwhile)
{
  const std::string changed = Replaced(kRunFixtureFile, "d|1.5|", "d|2.5|");
  struct Case
  {
    const char* mode;
    const char* baseline; // before each round; null for none
  };
  const Case cases[] = {{"missing", nullptr}, {"all", changed.c_str()}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mode);
    ScratchDir dir;
    kexstats::BaselineCheckOptions options;
    options.outputDirectory = dir.File("out");
    options.baselineDirectory = dir.File("in");
    fs::create_directories(options.outputDirectory);
    const std::string source = dir.Write("source.stats", kRunFixtureFile);
    int failed = 0;
    for (int round = 0; round < kRounds; ++round)
    {
      fs::remove_all(options.baselineDirectory);
      fs::create_directories(options.baselineDirectory);
      if (c.baseline) dir.Write("in/shared.stats", c.baseline);
      failed += ChecksFailedAtOnce(source, options, c.mode);
      EXPECT_EQ(ReadBytes(dir.File("in/shared.stats")), kRunFixtureFile);
    }
    EXPECT_EQ(0, failed) << "of " << kProcesses * kRounds << " checks";
    EXPECT_EQ(ReadBytes(dir.File("out/shared.stats")), kRunFixtureFile);
  }
}
} // namespace
