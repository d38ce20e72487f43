// The accept command of the kexstats tool: promotes current stats files to baselines, in the
// directories that test programs use.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "RunOptions.h"
#include "RunPlan.h"
#include "RunStatus.h"
#include "StatusReports.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeTextEscape.h"
#include "UserTypes.h"

#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kAcceptHelp = {
  "promote current stats files to baselines",
  "[--output-dir DIR] [--baseline-dir DIR] [--variant NAME] [--max-rel X [--max-abs Y]] NAME... | --all",
  "Promotes the current stats files NAME... from the output directory to the baseline\n"
  "directory: the places where a test program writes its stats file and reads its baseline,\n"
  "found as kexstats status finds them. Each file is read once; those bytes are written to a\n"
  "temporary file beside the baseline, flushed to disk, read back, checked to read as a stats\n"
  "file, and only then renamed over the baseline, so a baseline is always either the old file\n"
  "or the complete new one. If one file cannot be read, checked or staged, nothing is\n"
  "promoted. A baseline that is a symbolic link keeps pointing where it did: the file it\n"
  "points to is replaced, in its own directory. Each file is listed as new, changed (with\n"
  "what differs from the baseline it replaces, judged as kexstats status judges it) or\n"
  "unchanged (an unchanged baseline is not rewritten).\n"
  "With a variant (--variant; else the one the file's check used, from its record; else\n"
  "KEXSTATS_VARIANT) a file is written as its variant's baseline, NAME.<variant>.stats, only\n"
  "when it differs from the generic baseline NAME.stats; when it holds the same bytes, the\n"
  "generic one stays and a variant file there is removed. A file with no generic baseline yet\n"
  "becomes the generic one.\n"
  "\n"
  "With --max-rel X the files are first judged as kexstats status judges them (the rules\n"
  "each check recorded in force) and only those whose every difference is a number that\n"
  "moved by at most X relative (or Y absolute, with --max-abs Y) are promoted: last-bit\n"
  "drift goes in, a regression does not. Each other file with differences is listed as\n"
  "refused, with why (a type change, a count change, a number beyond the bound, ...) and\n"
  "the difference that shows it. Then comes a summary ready for a commit message: the\n"
  "files promoted, their number differences by decade of relative size, and the largest\n"
  "change of each label.\n",
  "Exit status: 0 when everything asked for was promoted, 1 when files were refused for the\n"
  "bound (those within it are promoted), 2 for a usage error, a missing directory, a file\n"
  "that does not read as a stats file or a failed write.\n"};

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
  // For a changed baseline: what differs from it, as kexstats status says it.
  std::string summary;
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
    std::cout << word << Arrow(candidate.name, candidate.promotion);
    if (!candidate.summary.empty()) std::cout << ": " << EscapeForDisplay(candidate.summary);
    if (!candidate.promotion.VariantRemoved().empty())
      std::cout << " (" << EscapeForDisplay(candidate.promotion.VariantRemoved())
                << " removed: the generic baseline holds the same)";
    std::cout << '\n';
  }
  return true;
}

// Stages the promotion of each name. With iSkipOthers (--all) a file that does not read as a
// stats file is listed as skipped; any other refusal or failure is said on std::cerr, and then
// nothing is promoted. A changed baseline's line says how its file differs: the reason in
// iJudged, by name, of a file the run was already judged for, else the file judged now.
bool StageAll(const RunPlan& iPlan, const StatusOptions& iRun, const RunSettings& iSettings, const Words& iNames,
              bool iSkipOthers, const std::map<std::string, std::string>& iJudged, std::vector<Candidate>& oCandidates)
{
  bool allStaged = true;
  for (const std::string& name : iNames)
  {
    Candidate candidate{name, workflow::Promotion(), std::string()};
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
    const std::string variant = VariantToWrite(iSettings, known ? CheckedVariant(*file, iRun) : iRun.variant);
    const workflow::Outcome staged =
      candidate.promotion.StageFor(workflow::JoinPath(output, name), iPlan.baselineDirectory, name, variant);
    if (staged.Ok() && known && candidate.promotion.Result() == workflow::PromotionResult::Changed)
    {
      const auto judged = iJudged.find(name);
      candidate.summary = judged != iJudged.end() ? judged->second : CheckPlannedFile(*file, iPlan, iRun).reason;
    }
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

// A file of a bounded accept that is within the bound: what the summary needs of it.
struct WithinBound
{
  std::string name;
  kexstats::NumberChanges numbers;
};

// The summary of a bounded accept, ready for a commit message: a subject, then the files
// promoted with where their number differences lie, then those refused.
void PrintCommitSummary(const std::vector<WithinBound>& iPromoted, const std::vector<std::string>& iRefused,
                        const kexstats::workflow::NumberBound& iBound)
{
  RunNumbers numbers;
  for (const WithinBound& file : iPromoted) numbers.Add(file.name, file.numbers);
  std::cout << "\nAccept " << iPromoted.size() << " baseline(s) whose numbers moved within " << BoundText(iBound) << "\n\n"
            << "kexstats accept promoted " << iPromoted.size() << " file(s) whose every difference is a number within "
            << BoundText(iBound) << ":\n";
  for (const WithinBound& file : iPromoted) std::cout << "  " << EscapeForDisplay(file.name) << '\n';
  PrintRunNumbers(numbers, std::cout);
  if (iRefused.empty()) return;
  std::cout << "not promoted, beyond the bound:";
  for (std::size_t at = 0; at < iRefused.size(); ++at) std::cout << (at ? ", " : " ") << EscapeForDisplay(iRefused[at]);
  std::cout << '\n';
}

// accept with a bound: the run judged as status judges it, with the bound; the files within it
// promoted through the same staging as every accept, the others with differences refused.
int BoundedAccept(const Words& iNames, const RunSettings& iSettings)
{
  const StatusOptions options = StatusOptionsOf(iSettings);
  const std::set<std::string> asked(iNames.begin(), iNames.end());
  std::set<std::string> seen;
  std::vector<WithinBound> within;
  std::map<std::string, std::string> reasons; // of the files within the bound
  std::vector<std::string> refused;
  RunPlan plan;
  std::string error = PlanRun(options.outputDirectories, options.baselineDirectory, plan);
  RunSummary run;
  if (error.empty()) error = WalkPlan(plan, options, run, [&](const FileStatus& iFile) {
    if (!asked.empty() && !asked.count(iFile.name)) return;
    seen.insert(iFile.name);
    const bool compared = iFile.state == FileState::Match || iFile.state == FileState::Differ;
    if (iFile.state == FileState::Match && iFile.diff.found == 0) return;
    if (!compared && iFile.state != FileState::New && iFile.state != FileState::Unreadable && iFile.state != FileState::Conflict) return;
    const std::string reason = BeyondBoundReason(iFile);
    if (reason.empty())
    {
      within.push_back({iFile.name, iFile.diff.numbers});
      reasons[iFile.name] = iFile.reason;
    }
    else
    {
      refused.push_back(iFile.name);
      std::cout << "refused   " << EscapeForDisplay(iFile.name) << ": " << reason << '\n';
    }
  });
  if (!error.empty())
  {
    Complain("accept", error);
    return kExitTrouble;
  }
  for (const std::string& name : asked)
    if (!seen.count(name)) throw UsageError("'" + name + "' has no current file in the run");
  Words names;
  for (const WithinBound& file : within) names.push_back(file.name);
  // Staged as every accept stages a file, its variant's baseline included; a changed
  // baseline's line says what the walk found, with no second comparison.
  std::vector<Candidate> candidates;
  if (!StageAll(plan, options, iSettings, names, false, reasons, candidates)) return kExitTrouble;
  int promoted = 0;
  if (!CommitAll(candidates, promoted)) return kExitTrouble;
  std::cout << "kexstats accept: " << promoted << " promoted within " << BoundText(options.bound) << ", " << refused.size()
            << " refused\n";
  if (!within.empty()) PrintCommitSummary(within, refused, options.bound);
  return refused.empty() ? kExitSuccess : kExitDifference;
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
  if (BoundOf(iSettings).given) return BoundedAccept(iNames, iSettings);
  const StatusOptions run = StatusOptionsOf(iSettings);
  RunPlan plan;
  const std::string error = PlanRun(run.outputDirectories, run.baselineDirectory, plan);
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
  if (!StageAll(plan, run, iSettings, names, iAll, {}, candidates)) return kExitTrouble; // the staged files are removed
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
  AddRunOptions(command, settings->run);
  AddBoundOptions(command, settings->run);
  WhenGiven(command, oRun, [settings] {
    return Accept(settings->names, settings->all, settings->run);
  });
}
} // namespace kexstats_tool
