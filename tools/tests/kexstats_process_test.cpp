// Tests of the kexstats tool as a process among others: loaded item types that crash, abort,
// end the process, print or hang; checking processes that must die with the tool; standard
// descriptors that are closed; limits on open files and file sizes. Each command runs as its
// own process.
#include "instrumented_run.h"
#include "test_text.h"
#include "tool_runner.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::string& kBase = kRunFixtureFile;
const std::string kLoadHostile = std::string("--load=") + KEXSTATS_HOSTILE_TYPE_PATH;

// A launch in which a sanitizer of the build does not take SIGSEGV for itself (it would end the
// process with an exit status of its own), so that a crash is a crash as without one.
ToolLaunch SignalsLeftAlone()
{
  ToolLaunch launch;
  for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"})
  {
    const char* const value = std::getenv(variable);
    launch.environment[variable] = std::string(value ? value : "") + (value && *value ? ":" : "") + "handle_segv=0";
  }
  return launch;
}

// A file with one item of the test's Hostile type, which acts as iWhat says when read.
std::string HostileFile(const std::string& iWhat)
{
  return "R|\nHostile|" + iWhat + "|||\n";
}

// The names of a directory's hidden files (the store's temporary files among them).
std::vector<std::string> HiddenFiles(const std::string& iDirectory)
{
  std::vector<std::string> hidden;
  for (const std::string& name : ListDirectory(iDirectory))
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

class ProcessFixture : public ::testing::Test, public RunDirectories
{
protected:
  void SetUp() override
  {
    std::filesystem::create_directories(mDir.File("out"));
    std::filesystem::create_directories(mDir.File("in"));
  }
  ToolRun Kexstats(std::vector<std::string> iArguments, ToolLaunch iLaunch = ToolLaunch()) const
  {
    iLaunch.arguments = std::move(iArguments);
    for (const auto& setting : Environment()) iLaunch.environment.insert(setting);
    return RunTool(iLaunch);
  }
  // Matching pairs a.stats to h.stats; c.stats, the third, holds iCurrent against iBaseline.
  void WriteRunWithThirdFile(const std::string& iCurrent, const std::string& iBaseline) const
  {
    for (const char name : std::string("abcdefgh"))
    {
      const std::string file = std::string(1, name) + ".stats";
      WriteOutput(file, name == 'c' ? iCurrent : kBase);
      WriteBaseline(file, name == 'c' ? iBaseline : kBase);
    }
  }
};

// --- loaded item types that misbehave ---

using KexstatsHostileType = ProcessFixture;

// Whatever a loaded type does while one file is checked, every other file gets its own result
// (with -j 3, f.stats is checked by the same process as c.stats), and the output is the same
// for every number of processes.
TEST_F(KexstatsHostileType, OnlyTheFileItWasReadFromIsLostAtEveryNumberOfProcesses)
{
  struct Case
  {
    const char* what;
    std::vector<std::string> options;
    const char* reason;
  };
  const Case cases[] = {
    {"crash", {}, "its checking process was killed by signal 11 (Segmentation fault) while checking it"},
    {"abort", {}, "its checking process was killed by signal 6 (Aborted) while checking it"},
    {"exit", {}, "its checking process ended (exit status 2) while checking it, without sending the result"},
    {"hang", {"--time-limit", "0.5"},
     "its check took longer than the time limit of 0.5 s (--time-limit), so its checking process was stopped"},
  };
  for (const Case& c : cases)
  {
    WriteRunWithThirdFile(HostileFile(c.what), HostileFile(c.what));
    std::string expected;
    for (const char name : std::string("abcdefgh"))
      expected += name == 'c' ? std::string("unreadable c.stats: ") + c.reason + "\n" : std::string("match      ") + name + ".stats\n";
    expected += "kexstats status: 8 file(s): 7 match, 0 differ, 0 new, 0 stale, 1 unreadable\n";
    for (const char* jobs : {"1", "3"})
    {
      SCOPED_TRACE(std::string(c.what) + " at -j " + jobs);
      std::vector<std::string> arguments{kLoadHostile, "status", "-j", jobs};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const ToolRun run = Kexstats(arguments, SignalsLeftAlone());
      EXPECT_EQ(run.exitStatus, 2) << run.err;
      EXPECT_EQ(run.out, expected);
    }
  }
}

// What a loaded type prints lands on standard error, once for each time a file is read: status
// reads a pair of files that hold the same bytes once.
TEST_F(KexstatsHostileType, WhatItPrintsReachesStandardErrorNeverTheJson)
{
  WriteRunWithThirdFile(HostileFile("print"), HostileFile("print"));
  const struct
  {
    std::vector<std::string> command;
    std::size_t reads;
  } cases[] = {
    {{"status", "-j", "1", "--json"}, 1},
    {{"status", "-j", "3", "--json"}, 1},
    {{"show", "--json", Output("c.stats")}, 1},
    {{"diff", "--json", Output("c.stats"), Baseline("c.stats")}, 2},
  };
  const std::string printed = "printed by a Hostile item\n";
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.command[0] + " " + c.command[1] + " " + c.command[2]);
    std::vector<std::string> arguments{kLoadHostile};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    const ToolRun run = Kexstats(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out[0], '{') << run.out;
    EXPECT_FALSE(Contains(run.out, printed)) << run.out;
    std::size_t reads = 0;
    for (std::size_t at = run.err.find(printed); at != std::string::npos; at = run.err.find(printed, at + 1)) ++reads;
    EXPECT_EQ(reads, c.reads) << run.err;
  }
}

// A type that calls exit(0) where the tool's own process reads it cannot make a success of it.
TEST_F(KexstatsHostileType, AnExitFromItIsAFailureOfEveryCommand)
{
  WriteRunWithThirdFile(HostileFile("exit"), HostileFile("exit"));
  const std::vector<std::vector<std::string>> commands{
    {"show", Output("c.stats")},
    {"check", Output("c.stats"), Baseline("a.stats")},
    {"diff", Output("c.stats"), Baseline("a.stats")},
    {"accept", "c.stats"},
  };
  for (const std::vector<std::string>& command : commands)
  {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> arguments{kLoadHostile};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const ToolRun run = Kexstats(arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(Contains(run.err, "kexstats: the process was ended before its work was done")) << run.err;
  }
}

// Checking processes stuck in a loaded type's code die when the tool is killed, instead of
// running on as orphans. This test process takes the orphans in (a subreaper), so that it can
// see each one end and collect it.
TEST_F(KexstatsHostileType, CheckingProcessesDieWithAKilledTool)
{
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  WriteRunWithThirdFile(HostileFile("hang"), HostileFile("hang"));
  WriteOutput("d.stats", HostileFile("hang"));
  const std::string noted = mDir.File("noted");
  std::filesystem::create_directories(noted);
  std::vector<std::string> argv{KEXSTATS_TOOL_PATH, kLoadHostile, "status", "-j", "2"};
  std::map<std::string, std::string> settings = Environment();
  settings["KEXSTATS_TEST_HOSTILE_DIR"] = noted;
  std::vector<std::string> envp = ChildEnvironment(settings);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);
  const pid_t tool = ::fork();
  if (tool == 0)
  {
    ::execve(argvPointers[0], argvPointers.data(), envpPointers.data());
    ::_exit(127);
  }
  ASSERT_GT(tool, 0);
  // c.stats and d.stats hang in one checking process each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ListDirectory(noted).size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<std::string> hung = ListDirectory(noted);
  ASSERT_EQ(hung.size(), 2u);
  ::kill(tool, SIGKILL);
  ::waitpid(tool, nullptr, 0);
  for (const std::string& name : hung)
  {
    const pid_t worker = static_cast<pid_t>(std::stol(name));
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(worker, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ended, worker) << "checking process " << worker << " outlived the tool";
    if (ended != worker)
    {
      ::kill(worker, SIGKILL);
      ::waitpid(worker, nullptr, 0);
    }
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// --- standard descriptors ---

using KexstatsDescriptors = ProcessFixture;

TEST_F(KexstatsDescriptors, AClosedStandardOutputFailsAndTheOthersAreNoTrouble)
{
  WriteOutput("a.stats", kBase);
  WriteBaseline("a.stats", kBase);
  WriteOutput("b.stats", Replaced(kBase, "d|1.5|", "d|2.5|"));
  WriteBaseline("b.stats", kBase);
  struct Case
  {
    std::vector<std::string> arguments;
    int exitWithOutput; // with every descriptor open
    const char* printed;
  };
  const Case cases[] = {
    {{"check", Output("a.stats"), Baseline("a.stats")}, 0, "matches"},
    {{"status", "-j", "1"}, 1, "differ     b.stats"},
    {{"accept", "b.stats"}, 0, "changed   b.stats"},
  };
  for (const Case& c : cases)
    for (const int closed : {0, 1, 2})
    {
      SCOPED_TRACE(c.arguments[0] + " with descriptor " + std::to_string(closed) + " closed");
      WriteBaseline("b.stats", kBase);
      ToolLaunch launch;
      launch.closedDescriptors = {closed};
      const ToolRun run = Kexstats(c.arguments, launch);
      if (closed == 1)
      {
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(Contains(run.err, "kexstats: standard output is closed")) << run.err;
        EXPECT_EQ(ReadBytes(Baseline("b.stats")), kBase) << "nothing is done when its report cannot be seen";
        continue;
      }
      EXPECT_EQ(run.exitStatus, c.exitWithOutput) << run.err;
      EXPECT_TRUE(Contains(run.out, c.printed)) << run.out;
    }
}

// --- limits ---

using KexstatsLimits = ProcessFixture;

TEST_F(KexstatsLimits, MoreJobsThanTheOpenFileLimitAllowsAreCappedAndSaid)
{
  // Valgrind keeps a limit on open files set before the exec to its own process.
  if (KEXSTATS_RUNNING_ON_VALGRIND()) GTEST_SKIP() << "the limit would not reach the tool under valgrind";
  for (int file = 0; file < 100; ++file)
  {
    WriteOutput("f" + std::to_string(file) + ".stats", kBase);
    WriteBaseline("f" + std::to_string(file) + ".stats", kBase);
  }
  ToolLaunch launch;
  launch.openFileLimit = 64;
  const ToolRun run = Kexstats({"status", "-j", "100000"}, launch);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "kexstats status: 100 file(s): 100 match,")) << run.out;
  EXPECT_TRUE(Contains(run.err, " instead of 100: the limit on open files (64) leaves room for no more\n")) << run.err;
}

// Under a shell's ulimit -f (SIGXFSZ left at its default, which kills), a report that does not
// fit fails with a message, leaving no temporary file and any earlier report as it was.
TEST_F(KexstatsLimits, AReportPastTheFileSizeLimitFailsCleanly)
{
  for (int file = 0; file < 40; ++file)
  {
    WriteOutput("f" + std::to_string(file) + ".stats", Replaced(kBase, "d|1.5|", "d|2.5|"));
    WriteBaseline("f" + std::to_string(file) + ".stats", kBase);
  }
  const std::string reports = mDir.File("reports");
  std::filesystem::create_directories(reports);
  const std::string earlier = mDir.Write("reports/earlier", "an earlier report\n");
  const std::vector<std::vector<std::string>> commands{
    {"status", "-j", "2", "--junit", earlier},
    {"report", "--html", earlier},
  };
  for (const std::vector<std::string>& command : commands)
  {
    SCOPED_TRACE(command[0]);
    ToolLaunch launch;
    launch.fileSizeLimit = 8192;
    launch.ignoreFileSizeSignal = false;
    const ToolRun run = Kexstats(command, launch);
    EXPECT_EQ(run.exitStatus, 2) << "killed by a signal is -1";
    EXPECT_TRUE(Contains(run.err, "File too large")) << run.err;
    EXPECT_EQ(ReadBytes(earlier), "an earlier report\n");
    EXPECT_EQ(HiddenFiles(reports), std::vector<std::string>());
  }
}
} // namespace
