// Running a program as a child process and collecting what it printed.
#include "program_run.h"

#include "scratch_dir.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with fork and execve, waits for it and returns its exit status and output.
// RunProgram builds the argument and environment arrays before the fork, so the child only has to
// redirect, set limits and execute. Output goes to files, not pipes, so the parent can wait first
// and read afterwards without the child blocking on a full pipe.
extern char** environ;

namespace
{
bool IsLibrarySetting(const std::string& iEntry)
{
  // The '=' is part of each name, so "ZUL_PQS_INPUT=x" does not match "ZUL_PQS_IN=".
  for (const char* name : {"KEXStatsTree_ExitOnFirstError=", "KEXStatsTree_InputPath=", "ZUL_PQS_IN=", "ZUL_PQS_OUT=", "KEXSTATS_LOAD="})
    if (iEntry.compare(0, std::strlen(name), name) == 0) return true;
  return false;
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void ExecProgram(const ProgramLaunch& iLaunch, char** iArgv, char** iEnvp, int iOut, int iErr)
{
  ::dup2(iOut, 1);
  ::dup2(iErr, 2);
  if (iLaunch.fileSizeLimit > 0)
  {
    // An ignored signal stays ignored across execve, so a write past the limit then fails with
    // EFBIG instead of killing the program.
    std::signal(SIGXFSZ, iLaunch.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    const rlimit limit{static_cast<rlim_t>(iLaunch.fileSizeLimit), static_cast<rlim_t>(iLaunch.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (iLaunch.openFileLimit > 0)
  {
    const rlimit limit{static_cast<rlim_t>(iLaunch.openFileLimit), static_cast<rlim_t>(iLaunch.openFileLimit)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Comes after the dup2 calls, so that listing 1 or 2 really leaves that stream closed.
  for (const int descriptor : iLaunch.closedDescriptors) ::close(descriptor);
  ::execve(iArgv[0], iArgv, iEnvp);
  ::_exit(127);
}
} // namespace

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& iSettings)
{
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry)
  {
    const std::string text = *entry;
    // A setting given replaces this process's own: a program looks up the first of a name.
    if (!IsLibrarySetting(text) && !iSettings.count(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& setting : iSettings) entries.push_back(setting.first + "=" + setting.second);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& ioWords)
{
  std::vector<char*> pointers;
  // These point into the strings themselves, so ioWords must outlive the result and stay
  // unchanged.
  for (std::string& word : ioWords) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

ProgramRun RunProgram(const std::string& iProgram, const ProgramLaunch& iLaunch)
{
  const ScratchDir capture;
  std::vector<std::string> argv{iProgram};
  argv.insert(argv.end(), iLaunch.arguments.begin(), iLaunch.arguments.end());
  std::vector<std::string> envp = ChildEnvironment(iLaunch.environment);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);
  const std::string outPath = iLaunch.standardOutput.empty() ? capture.File("out") : iLaunch.standardOutput;
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(capture.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t child = ::fork();
  if (child == 0) ExecProgram(iLaunch, argvPointers.data(), envpPointers.data(), out, err);
  ::close(out);
  ::close(err);
  int status = 0;
  ProgramRun run;
  // After a failed fork or a death by signal, exitStatus keeps its initial value; 127 can mean
  // that execve failed.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (iLaunch.standardOutput.empty()) run.out = ReadBytes(capture.File("out"));
  run.err = ReadBytes(capture.File("err"));
  return run;
}
