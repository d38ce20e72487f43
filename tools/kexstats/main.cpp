// kexstats: reads, checks, compares and accepts stats files, through the library's public
// interface only, so that it sees a file exactly as a test program does.
#include "CommandLine.h"
#include "Commands.h"

#include <iostream>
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
  "\n"
  "kexstats COMMAND --help describes a command.\n"
  "Exit status: 0 for a match or success, 1 for a difference, 2 for a usage error or a file\n"
  "that cannot be read.\n";

using Command = int (*)(const kexstats::Words&);

Command FindCommand(const std::string& iName)
{
  if (iName == "show") return kexstats::RunShow;
  if (iName == "check") return kexstats::RunCheck;
  if (iName == "diff") return kexstats::RunDiff;
  if (iName == "accept") return kexstats::RunAccept;
  return nullptr;
}

int UsageFailure(const std::string& iWhere, const std::string& iMistake)
{
  std::cerr << "kexstats" << iWhere << ": " << iMistake << "\nTry 'kexstats" << iWhere << " --help'.\n";
  return kexstats::kExitTrouble;
}
} // namespace

int main(int argc, char** argv)
{
  const kexstats::Words words(argv + 1, argv + argc);
  if (words.empty()) return UsageFailure("", "no command given");
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help")
  {
    std::cout << kToolHelp;
    return kexstats::kExitSuccess;
  }
  const Command command = FindCommand(words[0]);
  if (!command) return UsageFailure("", "unknown command '" + words[0] + "'");
  try
  {
    return command(kexstats::Words(words.begin() + 1, words.end()));
  }
  catch (const kexstats::UsageError& mistake)
  {
    return UsageFailure(" " + words[0], mistake.what());
  }
}
