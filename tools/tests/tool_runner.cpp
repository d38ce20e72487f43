// Child-process running and temporary files for the kexstats tool tests.
#include "tool_runner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the tool as a child process and hands back its exit status and output, with helpers for
// temporary files. RunTool builds the arguments and environment before the fork, sends both output
// streams to files in a TemporaryDirectory, waits for the child and then reads the files back.
// ChildEnvironment keeps the caller's own library settings out of the child, so that only those a
// test names apply.
extern char** environ;

namespace
{
bool IsLibrarySetting(const std::string& iEntry)
{
  // The '=' belongs to each name, so that "ZUL_PQS_IN=/b" is dropped but a longer name such as
  // "ZUL_PQS_INPUT=/b" is kept.
  for (const char* name : {"KEXStatsTree_ExitOnFirstError=", "KEXStatsTree_InputPath=", "ZUL_PQS_IN=", "ZUL_PQS_OUT=", "KEXSTATS_LOAD="})
    if (iEntry.compare(0, std::strlen(name), name) == 0) return true;
  return false;
}
} // namespace

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& iSettings)
{
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry)
    if (!IsLibrarySetting(*entry)) entries.push_back(*entry);
  for (const auto& setting : iSettings) entries.push_back(setting.first + "=" + setting.second);
  return entries;
}

// The pointers lead into ioWords' own strings, so the vector must outlive them and stay unchanged;
// the null at the end is what execve stops at.
std::vector<char*> Pointers(std::vector<std::string>& ioWords)
{
  std::vector<char*> pointers;
  for (std::string& word : ioWords) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

namespace
{
// In the child: only async-signal-safe calls until exec.
[[noreturn]] void ExecTool(const ToolLaunch& iLaunch, char** iArgv, char** iEnvp, int iOut, int iErr)
{
  ::dup2(iOut, 1);
  ::dup2(iErr, 2);
  if (iLaunch.fileSizeLimit > 0)
  {
    // An ignored signal stays ignored across exec: writing past the limit then fails with EFBIG,
    // while the default action ends the process.
    std::signal(SIGXFSZ, iLaunch.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    const rlimit limit{static_cast<rlim_t>(iLaunch.fileSizeLimit), static_cast<rlim_t>(iLaunch.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::execve(iArgv[0], iArgv, iEnvp);
  ::_exit(127);
}
} // namespace

ToolRun RunTool(const ToolLaunch& iLaunch)
{
  TemporaryDirectory capture;
  std::vector<std::string> argv{KEXSTATS_TOOL_PATH};
  argv.insert(argv.end(), iLaunch.arguments.begin(), iLaunch.arguments.end());
  std::vector<std::string> envp = ChildEnvironment(iLaunch.environment);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);
  const std::string outPath = iLaunch.standardOutput.empty() ? capture.File("out") : iLaunch.standardOutput;
  // Files, unlike pipes, cannot fill up and block the child, so it is enough to read them after
  // waitpid.
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(capture.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t child = ::fork();
  if (child == 0) ExecTool(iLaunch, argvPointers.data(), envpPointers.data(), out, err);
  ::close(out);
  ::close(err);
  int status = 0;
  ToolRun run;
  // A child that a signal ended leaves exitStatus at its initial value.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (iLaunch.standardOutput.empty()) run.out = ReadFile(capture.File("out"));
  run.err = ReadFile(capture.File("err"));
  return run;
}

TemporaryDirectory::TemporaryDirectory()
{
  // mkdtemp replaces the six X's in place, so pattern then holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "kexstats-tool-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  _Path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
  // Taking the error code keeps remove_all from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_Path, ignored);
}

std::string TemporaryDirectory::Write(const std::string& iName, const std::string& iBytes) const
{
  const std::string path = File(iName);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The unnamed stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << iBytes;
  return path;
}

std::string ReadFile(const std::string& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListDirectory(const std::string& iPath)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(iPath)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}
