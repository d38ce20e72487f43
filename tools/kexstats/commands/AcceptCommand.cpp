// The accept command of the kexstats tool: promotes current stats files to baselines, in the
// directories that test programs use.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "RunOptions.h"
#include "RunPlan.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeTextEscape.h"
#include "UserTypes.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kAcceptHelp = {
  "promote current stats files to baselines", "[--output-dir DIR] [--baseline-dir DIR] NAME... | --all",
  "Promotes the current stats files NAME... from the output directory to the baseline\n"
  "directory: the places where a test program writes its stats file and reads its baseline,\n"
  "found as kexstats status finds them. Each file is read once; those bytes are written to a\n"
  "temporary file beside the baseline, flushed to disk, read back, checked to read as a stats\n"
  "file, and only then renamed over the baseline, so a baseline is always either the old file\n"
  "or the complete new one. If one file cannot be read, checked or staged, nothing is\n"
  "promoted. A baseline that is a symbolic link keeps pointing where it did: the file it\n"
  "points to is replaced, in its own directory. Each file is listed as new, changed or\n"
  "unchanged (an unchanged baseline is not rewritten).\n",
  "Exit status: 0 when everything asked for was promoted, 2 for a usage error, a missing\n"
  "directory, a file that does not read as a stats file or a failed write.\n"};

// Why a promotion could not be staged, as the command says it (display text, lines ended).
std::string WhyNot(const workflow::Outcome& iOutcome, const workflow::Promotion& iPromotion)
{
  if (iOutcome.RefusesTheFile())
  {
    std::string why = workflow::DisplayLines(iOutcome);
    if (iOutcome.kind == workflow::OutcomeKind::NotStatsFile)
    {
      const std::string hint = UnknownTypeHint(iOutcome.reportLines);
      if (!hint.empty()) why += EscapeForDisplay(hint) + "\n";
    }
    return why;
  }
  if (iOutcome.kind == workflow::OutcomeKind::CannotWrite)
    return EscapeForDisplay(iOutcome.Sentence() + "; " + iPromotion.BaselinePath() + " is left as it was") + "\n";
  return EscapeForDisplay(iOutcome.Sentence()) + "\n";
}

std::string Arrow(const std::string& iName, const workflow::Promotion& iPromotion)
{
  const std::string& target = iPromotion.Target();
  const std::string& baseline = iPromotion.BaselinePath();
  return EscapeForDisplay(iName + " -> " + baseline + (target == baseline ? "" : " (link to " + target + ")"));
}

struct Candidate
{
  std::string name;
  workflow::Promotion promotion;
};

// Renames every staged file over its baseline, listing each; false, with a message on
// std::cerr, at the first that fails.
bool CommitAll(std::vector<Candidate>& ioCandidates, int& oPromoted)
{
  oPromoted = 0;
  for (Candidate& candidate : ioCandidates)
  {
    const workflow::PromotionResult result = candidate.promotion.Result();
    const workflow::Outcome committed = candidate.promotion.Commit();
    if (!committed.Ok())
    {
      std::cerr << "kexstats accept: " << WhyNot(committed, candidate.promotion) << "kexstats accept: stopped after "
                << oPromoted << " promotion(s)\n";
      return false;
    }
    if (result != workflow::PromotionResult::Unchanged) ++oPromoted;
    const char* word = result == workflow::PromotionResult::New       ? "new       "
                       : result == workflow::PromotionResult::Changed ? "changed   "
                                                                      : "unchanged ";
    std::cout << word << Arrow(candidate.name, candidate.promotion) << '\n';
  }
  return true;
}

// Stages the promotion of each name. With iSkipOthers (--all) a file that does not read as a
// stats file is listed as skipped; any other refusal or failure is said on std::cerr, and then
// nothing is promoted.
bool StageAll(const RunPlan& iPlan, const Words& iNames, bool iSkipOthers, std::vector<Candidate>& oCandidates)
{
  bool allStaged = true;
  for (const std::string& name : iNames)
  {
    Candidate candidate{name, workflow::Promotion()};
    const auto file = std::lower_bound(iPlan.files.begin(), iPlan.files.end(), name,
                                       [](const PlannedFile& iFile, const std::string& iName) { return iFile.name < iName; });
    const bool known = file != iPlan.files.end() && file->name == name;
    if (iSkipOthers && known && !file->leftover.empty())
    {
      std::cout << "skipped   " << EscapeForDisplay(name) << " (left over from an earlier run: " << EscapeForDisplay(file->leftover)
                << ")\n";
      continue;
    }
    if (known && !file->conflict.empty())
    {
      std::cerr << "kexstats accept: " << EscapeForDisplay(file->conflict) << '\n';
      allStaged = false;
      continue;
    }
    const std::string output = known && file->HasCurrent() ? file->outputDirectory : iPlan.outputDirectories.front();
    const workflow::Outcome staged = candidate.promotion.Stage(workflow::JoinPath(output, name),
                                                               workflow::JoinPath(iPlan.baselineDirectory, name));
    if (staged.Ok())
      oCandidates.push_back(std::move(candidate));
    else if (iSkipOthers && staged.kind == workflow::OutcomeKind::NotStatsFile)
      std::cout << "skipped   " << EscapeForDisplay(name) << " (not a stats file)\n";
    else
    {
      std::cerr << "kexstats accept: " << WhyNot(staged, candidate.promotion);
      allStaged = false;
      // Going through the whole output directory stops at the first failure to read or write;
      // refusals, and the names asked for, are all listed.
      if (iSkipOthers && !staged.RefusesTheFile()) break;
    }
  }
  if (!allStaged) std::cerr << "kexstats accept: nothing was promoted\n";
  return allStaged;
}

void CheckNames(const Words& iNames, bool iAll)
{
  if (iAll && !iNames.empty()) throw UsageError("--all takes no names, but '" + iNames[0] + "' was given");
  if (!iAll && iNames.empty()) throw UsageError("name at least one stats file, or give --all");
  for (const std::string& name : iNames)
    if (!workflow::IsPlainFileName(name)) throw UsageError("'" + name + "' is not a file name in the output directory");
}

int Accept(const Words& iNames, bool iAll, const RunSettings& iSettings)
{
  CheckNames(iNames, iAll);
  const KnownRun directories = KnownDirectories(iSettings);
  // Under a file-size limit a write past it then fails with EFBIG, which is reported and
  // cleaned up after, instead of the process being killed midway.
  std::signal(SIGXFSZ, SIG_IGN);
  RunPlan plan;
  const std::string error = PlanRun(directories.outputDirectories, directories.baselineDirectory, plan);
  if (!error.empty())
  {
    Complain("accept", error);
    return kExitTrouble;
  }
  Words names = iNames;
  if (iAll)
    for (const PlannedFile& file : plan.files)
      if (file.HasCurrent()) names.push_back(file.name);
  std::vector<Candidate> candidates;
  if (!StageAll(plan, names, iAll, candidates)) return kExitTrouble; // the staged files are removed
  int promoted = 0;
  if (!CommitAll(candidates, promoted)) return kExitTrouble;
  std::cout << "kexstats accept: " << promoted << " promoted, " << candidates.size() - static_cast<std::size_t>(promoted)
            << " unchanged\n";
  return kExitSuccess;
}
} // namespace

void DefineAccept(CLI::App& ioTool, CommandRun& oRun)
{
  struct Settings
  {
    Words names;
    bool all = false;
    RunSettings run;
  };
  const auto settings = std::make_shared<Settings>();
  CLI::App& command = AddCommand(ioTool, "accept", kAcceptHelp, settings->names);
  AddFlag(command, "--all", settings->all,
          "promote every regular file of the output directory that reads as a stats file; the others are listed as "
          "skipped. One that reads but is not complete (cut short, CRLF line ends, edited by hand) is refused with the "
          "reason, and then nothing is promoted");
  AddDirectoryOptions(command, settings->run);
  WhenGiven(command, oRun, [settings] {
    return Accept(settings->names, settings->all, settings->run);
  });
}
} // namespace kexstats_tool
