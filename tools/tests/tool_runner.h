// Runs the kexstats tool as a child process (through the test support's RunProgram), and a
// run's two directories for the fixtures.
#ifndef KEXSTATS_TOOL_TESTS_TOOL_RUNNER_H
#define KEXSTATS_TOOL_TESTS_TOOL_RUNNER_H

#include "program_run.h"
#include "scratch_dir.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

using ToolRun = ProgramRun;
using ToolLaunch = ProgramLaunch;

// Runs the kexstats tool built with the tests.
inline ToolRun RunTool(const ToolLaunch& iLaunch) { return RunProgram(KEXSTATS_TOOL_PATH, iLaunch); }

// A run's two directories in a ScratchDir: current files in out/, baselines in in/, named to
// the tool by the library's variables (Environment).
class RunDirectories
{
public:
  std::string Output(const std::string& iName) const { return mDir.File("out/" + iName); }
  std::string Baseline(const std::string& iName) const { return mDir.File("in/" + iName); }
  void WriteOutput(const std::string& iName, const std::string& iBytes) const { mDir.Write("out/" + iName, iBytes); }
  void WriteBaseline(const std::string& iName, const std::string& iBytes) const { mDir.Write("in/" + iName, iBytes); }
  std::map<std::string, std::string> Environment() const
  {
    return {{"ZUL_PQS_OUT", mDir.File("out")}, {"KEXStatsTree_InputPath", mDir.File("in")}};
  }
  // Makes both directories, empty.
  void MakeDirectories() const
  {
    std::filesystem::create_directories(mDir.File("out"));
    std::filesystem::create_directories(mDir.File("in"));
  }
  // The tool run with iArguments, the directories named by Environment.
  ToolRun Kexstats(std::vector<std::string> iArguments) const
  {
    ToolLaunch launch;
    launch.arguments = std::move(iArguments);
    launch.environment = Environment();
    return RunTool(launch);
  }

protected:
  ScratchDir mDir;
};

#endif
