// Runs a program as a child process with a chosen environment and collects its exit status,
// standard output and standard error (the kexstats tool in the tool tests, for instance).
#ifndef KEXSTATS_TEST_SUPPORT_PROGRAM_RUN_H
#define KEXSTATS_TEST_SUPPORT_PROGRAM_RUN_H

#include <map>
#include <string>
#include <vector>

struct ProgramRun
{
  int exitStatus = -1; // the exit code, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

struct ProgramLaunch
{
  std::vector<std::string> arguments;
  // Set in the program's environment; the library's four variables are removed first.
  std::map<std::string, std::string> environment;
  // With fileSizeLimit, false leaves SIGXFSZ at its default action, as a shell's ulimit -f
  // does, instead of ignoring it.
  bool ignoreFileSizeSignal = true;
  // When above 0, the largest file the program may write (RLIMIT_FSIZE), with SIGXFSZ ignored
  // so that a longer write fails instead of killing it.
  long fileSizeLimit = 0;
  // When not empty, the file that the program's standard output is opened on (such as
  // /dev/full) instead of being collected; ProgramRun::out is then empty.
  std::string standardOutput;
  // Descriptors closed when the program starts (0, 1 or 2, as a shell's >&- closes them); what
  // is collected from a closed one is empty.
  std::vector<int> closedDescriptors;
  // When above 0, the most descriptors the program may have open (RLIMIT_NOFILE).
  long openFileLimit = 0;
};

// Runs iProgram (a path) with iLaunch's arguments and waits for it. Throws std::runtime_error
// when no scratch directory can be made for its output.
ProgramRun RunProgram(const std::string& iProgram, const ProgramLaunch& iLaunch);

// The program's environment: this process's, without the library's four variables and
// KEXSTATS_LOAD, plus iSettings, which replace this process's variables of the same names.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& iSettings);
// Pointers to the words, then a null pointer, as exec wants them.
std::vector<char*> Pointers(std::vector<std::string>& ioWords);

#endif
