// kexstats: reads, checks, compares and accepts stats files, through the library's public
// interface only, so that it sees a file exactly as a test program does.
#include "CommandLine.h"
#include "Commands.h"
#include "KEXStatsTreeTextEscape.h"
#include "ToolProcess.h"
#include "UserTypes.h"

#include <iostream>
#include <sstream>
#include <string>

namespace
{
using kexstats_tool::CommandHelp;

const CommandHelp kToolHelp = {
  "", "COMMAND [options] [arguments]",
  "Reads, checks, compares and accepts stats files. kexstats COMMAND --help describes a\n"
  "command.\n"
  "\n"
  "Whatever comes from a file, a path or an argument (type names, contents, the library's\n"
  "report lines, file names) is printed with \\\\ \\n \\t \\r and \\xHH for every byte that is\n"
  "not printable ASCII, so no terminal control sequence or line break of a file's own reaches\n"
  "the terminal.\n",
  "Exit status: 0 for a match or success, 1 for a difference, 2 for a usage error, a file\n"
  "that cannot be read, or a standard output that cannot be written.\n"};

// What a mistake on the command line prints: the mistake, then where to find help.
// A mistake of several lines gets a line each.
int UsageFailure(const std::string& iWhere, const std::string& iMistake)
{
  std::istringstream lines(iMistake);
  for (std::string line; std::getline(lines, line);)
    std::cerr << "kexstats" << iWhere << ": " << KEXStatsTreeTextEscape::EscapeForDisplay(line) << '\n';
  std::cerr << "Try 'kexstats" << iWhere << " --help'.\n";
  return kexstats_tool::kExitTrouble;
}

// " NAME" of the command given, "" when none was.
std::string CommandWhere(const CLI::App& iTool)
{
  const std::vector<CLI::App*> given = iTool.get_subcommands();
  return given.empty() ? std::string() : " " + given.front()->get_name();
}

int RunCommandLine(int argc, char** argv)
{
  CLI::App tool("", "kexstats");
  kexstats_tool::DescribeTool(tool, kToolHelp);
  std::vector<std::string> libraries;
  kexstats_tool::AddTexts(tool, "--load", libraries, "LIB",
                          "(any command, repeatable) load a shared library first, whose static objects register the "
                          "factories of a program's own item types; KEXSTATS_LOAD may name more, separated by ':'");
  kexstats_tool::CommandRun run;
  kexstats_tool::DefineShow(tool, run);
  kexstats_tool::DefineCheck(tool, run);
  kexstats_tool::DefineDiff(tool, run);
  kexstats_tool::DefineAccept(tool, run);
  kexstats_tool::DefineStatus(tool, run);
  kexstats_tool::DefineReview(tool, run);
  kexstats_tool::DefinePrune(tool, run);
  kexstats_tool::DefineReport(tool, run);
  kexstats_tool::DefineBegin(tool, run);
  kexstats_tool::DefineHistory(tool, run);
  try
  {
    tool.parse(argc, argv);
    if (!run)
    {
      // Without a command every word is left over; the first one names what was given.
      const std::vector<std::string> left = tool.remaining();
      if (!left.empty() && left.front()[0] != '-') return UsageFailure("", "unknown command '" + left.front() + "'");
      kexstats_tool::RefuseLeftovers(tool);
      return UsageFailure("", "no command given");
    }
    kexstats_tool::RefuseLeftovers(tool);
    const std::string notLoaded = kexstats_tool::LoadUserTypeLibraries(libraries);
    if (!notLoaded.empty())
    {
      std::istringstream lines(notLoaded);
      for (std::string line; std::getline(lines, line);) std::cerr << "kexstats: " << KEXStatsTreeTextEscape::EscapeForDisplay(line) << '\n';
      return kexstats_tool::kExitTrouble;
    }
    return run();
  }
  catch (const CLI::CallForHelp&)
  {
    const std::vector<CLI::App*> given = tool.get_subcommands();
    std::cout << (given.empty() ? tool.help() : given.front()->help());
    return kexstats_tool::kExitSuccess;
  }
  catch (const CLI::ParseError& iError)
  {
    return UsageFailure(CommandWhere(tool), kexstats_tool::UsageMistake(iError));
  }
  catch (const kexstats_tool::UsageError& iMistake)
  {
    return UsageFailure(CommandWhere(tool), iMistake.what());
  }
  catch (const kexstats_tool::CommandTrouble& iTrouble)
  {
    std::cerr << "kexstats" << CommandWhere(tool) << ": " << KEXStatsTreeTextEscape::EscapeForDisplay(iTrouble.what()) << '\n';
    return kexstats_tool::kExitTrouble;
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
  if (!kexstats_tool::TakeStandardStreams())
  {
    kexstats_tool::FinishTool();
    std::cerr << "kexstats: standard output is closed, so nothing the command prints would be seen; run it with "
                 "standard output open (>/dev/null to drop what it prints)\n";
    return kexstats_tool::kExitTrouble;
  }
  const int status = StatusAfterOutput(RunCommandLine(argc, argv));
  kexstats_tool::FinishTool();
  return status;
}
