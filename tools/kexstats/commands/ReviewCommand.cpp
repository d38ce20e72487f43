// The review command: on a terminal, each differing or new stats file in turn with its
// differences, accepted, skipped or shown whole as the person at the terminal decides.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeTextEscape.h"
#include "Outline.h"
#include "RunOptions.h"
#include "RunStatus.h"
#include "StatusReports.h"

#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kReviewHelp = {
  "on a terminal: each differing or new file, to accept or skip", "[options]",
  "Goes through every differing or new stats file of the run (see kexstats status) on the\n"
  "terminal: shows its differences, those let through with the rule that did, and asks what\n"
  "to do:\n"
  "  a  accept: promote the current file to the baseline (atomically; a file that is not\n"
  "     complete, such as one cut short or with CRLF line ends, is refused with the reason)\n"
  "  s  skip it\n"
  "  v  view the whole current file, then ask again\n"
  "  q  quit; the files not reached are left as they are\n"
  "It needs a terminal for its input and output; elsewhere use kexstats accept.\n",
  "Exit status: 0 when the review ends (all seen or quit), 2 when an accepted file could\n"
  "not be promoted, a directory cannot be listed, there is no terminal, or for a usage\n"
  "error.\n"};

enum class Answer
{
  Accept,
  Skip,
  View,
  Quit
};

// Asks until a known answer comes; Quit at the end of the input.
Answer Ask()
{
  for (;;)
  {
    std::cout << "accept (a), skip (s), view the whole file (v), quit (q)? " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return Answer::Quit;
    const std::string word = line.substr(0, line.find_first_of(" \t\r"));
    if (word == "a" || word == "accept") return Answer::Accept;
    if (word == "s" || word == "skip") return Answer::Skip;
    if (word == "v" || word == "view") return Answer::View;
    if (word == "q" || word == "quit") return Answer::Quit;
    std::cout << "please answer a, s, v or q\n";
  }
}

void ShowWhole(const FileStatus& iFile)
{
  workflow::StatsFile file;
  const workflow::Outcome read = workflow::ReadStatsFile(iFile.currentPath, file);
  if (read.Ok())
    PrintOutline(*file.tree, std::cout);
  else
    std::cout << "cannot read " << EscapeForDisplay(iFile.currentPath) << " again:\n" << workflow::DisplayLines(read);
}

// Promotes the current file, as accept does for the run's variant; false, after saying why,
// when it was refused or failed.
bool AcceptFile(const FileStatus& iFile, const StatusOptions& iOptions)
{
  workflow::Promotion promotion;
  workflow::Outcome promoted = promotion.StageFor(iFile.currentPath, iOptions.baselineDirectory, iFile.name, iOptions.variant);
  if (promoted.Ok()) promoted = promotion.Commit();
  if (!promoted.Ok())
  {
    std::cout << "not accepted: " << workflow::DisplayLines(promoted) << EscapeForDisplay(promotion.BaselinePath())
              << " is left as it was\n";
    return false;
  }
  std::cout << "accepted " << EscapeForDisplay(iFile.name) << " -> " << EscapeForDisplay(promotion.BaselinePath());
  if (!promotion.VariantRemoved().empty())
    std::cout << " (" << EscapeForDisplay(promotion.VariantRemoved()) << " removed: the generic baseline holds the same)";
  std::cout << '\n';
  return true;
}

void Present(const FileStatus& iFile, std::size_t iPosition, std::size_t iCount)
{
  std::cout << "\n[" << iPosition << "/" << iCount << "] " << FileStateName(iFile.state) << ' ' << EscapeForDisplay(iFile.name)
            << ": " << EscapeForDisplay(iFile.reason) << '\n';
  if (!iFile.baselineVariant.empty()) std::cout << "  baseline: the variant " << EscapeForDisplay(iFile.baselineVariant) << '\n';
  for (const std::string& warning : iFile.warnings) std::cout << "  warning: " << EscapeForDisplay(warning) << '\n';
  if (!iFile.note.empty()) std::cout << "  note: " << EscapeForDisplay(iFile.note) << '\n';
  if (iFile.state == FileState::New) std::cout << "there is no baseline yet: v shows the whole current file\n";
  std::cout << DifferenceReport(iFile);
}

int Review(const RunSettings& iSettings)
{
  const StatusOptions options = StatusOptionsOf(iSettings);
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
  {
    std::cerr << "kexstats review: needs a terminal to ask about each file; without one, see the files with "
                 "kexstats status and promote them with kexstats accept NAME...\n";
    return kExitTrouble;
  }
  RunStatus run;
  const std::string error = LookAtRun(options, run);
  if (!error.empty())
  {
    Complain("review", error);
    return kExitTrouble;
  }
  const std::size_t count = static_cast<std::size_t>(run.Count(FileState::Differ) + run.Count(FileState::New));
  std::size_t position = 0, accepted = 0, skipped = 0;
  bool failed = false, quit = false;
  for (const FileStatus& file : run.files)
  {
    if (quit || (file.state != FileState::Differ && file.state != FileState::New)) continue;
    Present(file, ++position, count);
    Answer answer = Ask();
    for (; answer == Answer::View; answer = Ask()) ShowWhole(file);
    if (answer == Answer::Quit)
    {
      quit = true;
      --position;
    }
    else if (answer == Answer::Skip)
      ++skipped;
    else if (AcceptFile(file, options))
      ++accepted;
    else
      failed = true;
  }
  std::cout << "kexstats review: " << accepted << " accepted, " << skipped << " skipped, " << count - position
            << " not reviewed; " << run.Count(FileState::Unreadable) << " unreadable and " << run.Count(FileState::Stale)
            << " stale not offered (see kexstats status)\n";
  return failed ? kExitTrouble : kExitSuccess;
}
} // namespace

void DefineReview(CLI::App& ioTool, CommandRun& oRun)
{
  struct Settings
  {
    RunSettings run;
    Words arguments;
  };
  const auto settings = std::make_shared<Settings>();
  CLI::App& command = AddCommand(ioTool, "review", kReviewHelp, settings->arguments);
  AddRunOptions(command, settings->run);
  WhenGiven(command, oRun, [settings] {
    RequireArguments(settings->arguments, 0, "");
    return Review(settings->run);
  });
}
} // namespace kexstats_tool
