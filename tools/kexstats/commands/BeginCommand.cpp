// The begin command of the kexstats tool: marks the start of a run in its output directory,
// with the tests that the run is meant to run, before the run's tests write anything.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXStatsTreeTextEscape.h"
#include "RunOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

// Marks output directories as the start of a run, together with the tests the run should cover.
// Begin first runs each given program through ListedTests and parses what it printed with
// TestsOfListing, building one RunStart in memory. Only when every listing has succeeded does it
// write that same record to each output directory, so a program that cannot be listed leaves no
// directory marked. DefineBegin connects the command line to this through a settings object shared
// with the callback.
extern char** environ;

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kBeginHelp = {
  "mark the start of a run, before its tests", "[--output-dir DIR]... [--baseline-dir DIR] [--program PROGRAM]... [--build-dir DIR]",
  "Marks the start of a run in each output directory (made when missing): current files\n"
  "and records of earlier runs are left over from then on, and a check that writes a file\n"
  "that another test of this run wrote fails, naming both. Each --program is a GoogleTest\n"
  "program of the suite: its tests (as --gtest_list_tests lists them, disabled ones left out)\n"
  "are the tests the run is meant to run, so that a run that leaves some out (a filter, a\n"
  "shard) is known as partial. --build-dir notes the run in that build tree, where the other\n"
  "commands find it with no option from the tree's top directory or below.\n"
  "kexstats_discover_tests runs it as the CTest fixture that opens the run. In CI, run it on\n"
  "each machine before its share of the tests.\n",
  "Exit status: 0 when the run is marked, 2 when a directory cannot be made or written, a\n"
  "program's tests cannot be listed, or for a usage error.\n"};

// Runs iProgram with --gtest_list_tests, without the variables that would filter or shard the
// list, and returns what it printed; "" in oError, else why it failed.
std::string ListedTests(const std::string& iProgram, std::string& oError)
{
  // The child's environment is prepared before the fork, so that the child has only a few plain
  // system calls to make before it becomes the other program.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable)
  {
    const std::string setting = *variable;
    // Only the start of each setting is compared, so "GTEST_SHARD" also drops GTEST_SHARD_INDEX=2.
    // The lengths 12, 11 and 18 are those of the three prefixes and must change with them.
    if (setting.compare(0, 12, "GTEST_FILTER") != 0 && setting.compare(0, 11, "GTEST_SHARD") != 0 &&
        setting.compare(0, 18, "GTEST_TOTAL_SHARDS") != 0)
      environment.push_back(setting);
  }
  std::vector<char*> pointers;
  // Pointers are taken only once the vector is complete, since its growth could move the strings.
  // Neither it nor its strings may change before execve has used them.
  for (std::string& setting : environment) pointers.push_back(&setting[0]);
  pointers.push_back(nullptr);
  int ends[2];
  if (::pipe(ends) != 0)
  {
    oError = std::strerror(errno);
    return std::string();
  }
  std::cout.flush();
  const pid_t child = ::fork();
  if (child == 0)
  {
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    // execve does not search PATH, so iProgram must be a path to the file. It returns only on
    // failure; _exit then reports 127, which the parent sees as a failed listing, without flushing
    // stream buffers copied from the parent.
    const char* const arguments[] = {iProgram.c_str(), "--gtest_list_tests", nullptr};
    ::execve(iProgram.c_str(), const_cast<char* const*>(arguments), pointers.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  std::string listed;
  char buffer[4096];
  // read gives 0 only when no write end is open any more, which is why the parent closes its own
  // copy first. Reading to the end before waiting also keeps a long listing from filling the pipe
  // and blocking the child.
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;)
  {
    // A signal that interrupts the read is not the end of the listing, so the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    listed.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  // The failed fork is tested first because waitpid with -1 would wait for any child. A program
  // killed by a signal counts as failed, just as one with a nonzero exit status does.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    oError = "cannot list the tests of " + iProgram + (child < 0 ? ": " + std::string(std::strerror(errno)) : " (it failed)");
  return listed;
}

// The full names in a --gtest_list_tests listing: "Suite." lines, each followed by its tests
// indented by two spaces, either with a comment after two spaces ("  # GetParam() = 3").
std::vector<std::string> TestsOfListing(const std::string& iListing)
{
  std::vector<std::string> tests;
  std::istringstream lines(iListing);
  std::string suite;
  for (std::string line; std::getline(lines, line);)
  {
    const std::string name = line.substr(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
    // Cutting at the first space drops the trailing comment: "Bar/1  # GetParam() = 3" leaves
    // "Bar/1". A blank line leaves an empty word.
    const std::string word = name.substr(0, name.find(' '));
    // A line without the indent either opens a suite, when its word ends in a dot, or clears the
    // current one, so indented lines after other output are not taken for tests. "Foo." followed
    // by "  Bar" gives "Foo.Bar". A suite whose name begins with DISABLED_ loses all its tests,
    // while a test so named loses only itself.
    if (line.compare(0, 2, "  ") != 0)
      suite = !word.empty() && word.back() == '.' ? word.substr(0, word.size() - 1) : std::string();
    else if (!suite.empty() && !word.empty() && suite.compare(0, 9, "DISABLED_") != 0 && word.compare(0, 9, "DISABLED_") != 0)
      tests.push_back(suite + "." + word);
  }
  // Sorted, so that the order in which the program lists its tests does not show in the record.
  std::sort(tests.begin(), tests.end());
  return tests;
}

struct BeginSettings
{
  RunSettings run;
  std::vector<std::string> programs;
  std::string buildDirectory;
  Words arguments;
};

int Begin(const BeginSettings& iSettings)
{
  RequireArguments(iSettings.arguments, 0, "");
  const KnownRun directories = KnownDirectories(iSettings.run);
  workflow::RunStart start;
  for (const std::string& program : iSettings.programs)
  {
    // Fresh for each program, as ListedTests sets it only on failure.
    std::string error;
    const std::string listing = ListedTests(program, error);
    if (!error.empty())
    {
      Complain("begin", error);
      return kExitTrouble;
    }
    workflow::ProgramRecord tests;
    // Only the last part of the path is recorded: "build/tests/foo_test" becomes "foo_test".
    tests.program = std::filesystem::path(program).filename().string();
    tests.tests = TestsOfListing(listing);
    start.suite.push_back(tests);
  }
  // Taken once, after the listings, so that every output directory carries the same start time and
  // the time spent listing falls before it.
  start.started = workflow::TimeNow();
  for (const std::string& output : directories.outputDirectories)
  {
    // With an error code create_directories does not throw. The code is not looked at: the outcome
    // of WriteRunStart decides whether the directory could be used.
    std::error_code failure;
    std::filesystem::create_directories(output, failure);
    workflow::Outcome marked = workflow::WriteRunStart(output, start);
    // The build tree is noted only after the directory is marked, and once for each output
    // directory. Both steps share one outcome, so a failure of either ends the command with the
    // same complaint.
    if (marked.Ok() && !iSettings.buildDirectory.empty())
      marked = workflow::NoteBuildRun(workflow::NormalisedPath(iSettings.buildDirectory), output, directories.baselineDirectory);
    if (!marked.Ok())
    {
      Complain("begin", marked.Sentence());
      return kExitTrouble;
    }
    std::cout << "kexstats begin: a run starts in " << EscapeForDisplay(output);
    long tests = 0;
    for (const workflow::ProgramRecord& program : start.suite) tests += static_cast<long>(program.tests.size());
    // Without any --program the suite is empty, and the line names the directory alone.
    if (!start.suite.empty()) std::cout << ", meant to run " << tests << " test(s) of " << start.suite.size() << " program(s)";
    std::cout << '\n';
  }
  return kExitSuccess;
}
} // namespace

void DefineBegin(CLI::App& ioTool, CommandRun& oRun)
{
  // The callback holds its own copy of this pointer, which keeps the settings alive after this
  // function returns and until the command runs.
  const auto settings = std::make_shared<BeginSettings>();
  CLI::App& command = AddCommand(ioTool, "begin", kBeginHelp, settings->arguments);
  AddDirectoryOptions(command, settings->run);
  AddTexts(command, "--program", settings->programs, "PROGRAM",
           "a GoogleTest program of the suite, whose tests the run is meant to run; may be repeated");
  AddText(command, "--build-dir", settings->buildDirectory, "DIR", "note the run in this build tree");
  WhenGiven(command, oRun, [settings] { return Begin(*settings); });
}
} // namespace kexstats_tool
