// kexstats: reads, checks, compares and accepts stats files, through the library's public
// interface only, so that it sees a file exactly as a test program does.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeTextEscape.h"
#include "UserTypes.h"

#include <iostream>
#include <sstream>
#include <string>

namespace
{
const char* const kToolHelp =
  "usage: kexstats COMMAND [options] [arguments]\n"
  "\n"
  "Commands:\n"
  "  show FILE                  print a stats file as an indented outline (or --json)\n"
  "  check CURRENT BASELINE     run the library's own baseline check, as a test program does\n"
  "  diff CURRENT BASELINE      list every difference between two stats files\n"
  "  accept NAME... | --all     promote current stats files to baselines\n"
  "  status                     every stats file of the run against its baseline\n"
  "  review                     on a terminal: each differing or new file, to accept or skip\n"
  "  prune [--delete]           list (or delete) baselines that no test writes any more\n"
  "  report --html FILE         the whole run as one HTML page, to look at in a browser\n"
  "\n"
  "  --load LIB                 (any command, repeatable) load a shared library first, whose\n"
  "                             static objects register the factories of a program's own item\n"
  "                             types; KEXSTATS_LOAD may name more, separated by ':'\n"
  "\n"
  "kexstats COMMAND --help describes a command.\n"
  "\n"
  "Whatever comes from a file, a path or an argument (type names, contents, the library's\n"
  "report lines, file names) is printed with \\\\ \\n \\t \\r and \\xHH for every byte that is\n"
  "not printable ASCII, so no terminal control sequence or line break of a file's own reaches\n"
  "the terminal.\n"
  "\n"
  "Exit status: 0 for a match or success, 1 for a difference, 2 for a usage error, a file\n"
  "that cannot be read, or a standard output that cannot be written.\n";

using Command = int (*)(const kexstats_tool::Words&);

Command FindCommand(const std::string& iName)
{
  if (iName == "show") return kexstats_tool::RunShow;
  if (iName == "check") return kexstats_tool::RunCheck;
  if (iName == "diff") return kexstats_tool::RunDiff;
  if (iName == "accept") return kexstats_tool::RunAccept;
  if (iName == "status") return kexstats_tool::RunStatusCommand;
  if (iName == "review") return kexstats_tool::RunReview;
  if (iName == "prune") return kexstats_tool::RunPrune;
  if (iName == "report") return kexstats_tool::RunReport;
  return nullptr;
}

int UsageFailure(const std::string& iWhere, const std::string& iMistake)
{
  std::cerr << "kexstats" << iWhere << ": " << KEXStatsTreeTextEscape::EscapeForDisplay(iMistake) << "\nTry 'kexstats" << iWhere << " --help'.\n";
  return kexstats_tool::kExitTrouble;
}

int RunCommandLine(const kexstats_tool::Words& iWords)
{
  if (iWords.empty()) return UsageFailure("", "no command given");
  if (iWords[0] == "--help" || iWords[0] == "-h" || iWords[0] == "help")
  {
    std::cout << kToolHelp;
    return kexstats_tool::kExitSuccess;
  }
  const Command command = FindCommand(iWords[0]);
  if (!command) return UsageFailure("", "unknown command '" + iWords[0] + "'");
  try
  {
    return command(kexstats_tool::Words(iWords.begin() + 1, iWords.end()));
  }
  catch (const kexstats_tool::UsageError& mistake)
  {
    return UsageFailure(" " + iWords[0], mistake.what());
  }
}

// iStatus, unless standard output has lost some of what was written to it: a reader must not
// take a cut output for the whole one.
int StatusAfterOutput(int iStatus)
{
  if (std::cout.flush()) return iStatus;
  std::cerr << "kexstats: standard output could not be written; what it received is incomplete\n";
  return kexstats_tool::kExitTrouble;
}
} // namespace

int main(int argc, char** argv)
{
  kexstats_tool::Words words(argv + 1, argv + argc);
  const std::string notLoaded = kexstats_tool::LoadUserTypeLibraries(words);
  if (!notLoaded.empty())
  {
    std::istringstream lines(notLoaded);
    for (std::string line; std::getline(lines, line);) std::cerr << "kexstats: " << KEXStatsTreeTextEscape::EscapeForDisplay(line) << '\n';
    return kexstats_tool::kExitTrouble;
  }
  return StatusAfterOutput(RunCommandLine(words));
}
