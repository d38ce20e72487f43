// Runs the kexstats tool as a child process with a chosen environment and collects its exit
// status, standard output and standard error; plus small file helpers for the fixtures.
#ifndef KEXSTATS_TOOL_TESTS_TOOL_RUNNER_H
#define KEXSTATS_TOOL_TESTS_TOOL_RUNNER_H

#include <map>
#include <string>
#include <vector>

struct ToolRun
{
  int exitStatus = -1; // the exit code, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

struct ToolLaunch
{
  std::vector<std::string> arguments;
  // Set in the tool's environment; the library's four variables are removed first.
  std::map<std::string, std::string> environment;
  // With fileSizeLimit, false leaves SIGXFSZ at its default action, as a shell's ulimit -f
  // does, instead of ignoring it.
  bool ignoreFileSizeSignal = true;
  // When above 0, the largest file the tool may write (RLIMIT_FSIZE), with SIGXFSZ ignored so
  // that a longer write fails instead of killing it.
  long fileSizeLimit = 0;
  // When not empty, the file that the tool's standard output is opened on (such as /dev/full)
  // instead of being collected; ToolRun::out is then empty.
  std::string standardOutput;
};

ToolRun RunTool(const ToolLaunch& iLaunch);

// The tool's environment: this process's, without the library's four variables and
// KEXSTATS_LOAD, plus iSettings.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& iSettings);
// Pointers to the words, then a null pointer, as exec wants them.
std::vector<char*> Pointers(std::vector<std::string>& ioWords);

// A fresh directory under the system's temporary directory, removed with its contents by
// the destructor.
class TemporaryDirectory
{
public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& Path() const { return _Path; }
  // The path of iName inside the directory (iName may hold a subdirectory: "in/a.stats").
  std::string File(const std::string& iName) const { return _Path + "/" + iName; }
  // Writes iBytes to File(iName), creating its subdirectory; returns that path.
  std::string Write(const std::string& iName, const std::string& iBytes) const;

private:
  std::string _Path;
};

// A run's two directories in a TemporaryDirectory: current files in out/, baselines in in/,
// named to the tool by the library's variables (Environment).
class RunDirectories
{
public:
  std::string Output(const std::string& iName) const { return _Dir.File("out/" + iName); }
  std::string Baseline(const std::string& iName) const { return _Dir.File("in/" + iName); }
  void WriteOutput(const std::string& iName, const std::string& iBytes) const { _Dir.Write("out/" + iName, iBytes); }
  void WriteBaseline(const std::string& iName, const std::string& iBytes) const { _Dir.Write("in/" + iName, iBytes); }
  std::map<std::string, std::string> Environment() const
  {
    return {{"ZUL_PQS_OUT", _Dir.File("out")}, {"KEXStatsTree_InputPath", _Dir.File("in")}};
  }

protected:
  TemporaryDirectory _Dir;
};

// The whole file, or "<missing>" when it cannot be opened.
std::string ReadFile(const std::string& iPath);
// The names in a directory, sorted.
std::vector<std::string> ListDirectory(const std::string& iPath);

#endif
