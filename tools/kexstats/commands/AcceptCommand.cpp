// The accept command of the kexstats tool: promotes current stats files to baselines, in the
// directories that test programs use.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeTextEscape.h"
#include "UserTypes.h"

#include <csignal>
#include <iostream>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const char* const kAcceptHelp =
  "usage: kexstats accept NAME...\n"
  "       kexstats accept --all\n"
  "\n"
  "Promotes the current stats files NAME... from the output directory ($ZUL_PQS_OUT) to the\n"
  "baseline directory ($KEXStatsTree_InputPath, or $ZUL_PQS_IN when that is empty): the\n"
  "places where a test program writes its stats file and reads its baseline. Each file is\n"
  "read once; those bytes are written to a temporary file beside the baseline, flushed to\n"
  "disk, read back, checked to read as a stats file, and only then renamed over the baseline,\n"
  "so a baseline is always either the old file or the complete new one. If one file cannot be\n"
  "read, checked or staged, nothing is promoted. A baseline that is a symbolic link keeps pointing where it did: the file\n"
  "it points to is replaced, in its own directory. Each file is listed as new, changed or\n"
  "unchanged (an unchanged baseline is not rewritten).\n"
  "\n"
  "  --all   promote every regular file of the output directory that reads as a stats file;\n"
  "          the others are listed as skipped. One that reads but is not complete (cut\n"
  "          short, CRLF line ends, edited by hand) is refused with the reason, and then\n"
  "          nothing is promoted\n"
  "\n"
  "Exit status: 0 when everything asked for was promoted, 2 for a usage error, a missing\n"
  "directory, a file that does not read as a stats file or a failed write.\n";

// Both directories must be known; a message on std::cerr when not.
bool DirectoriesAreKnown(const workflow::Directories& iDirectories)
{
  if (!iDirectories.output.Known()) std::cerr << "kexstats accept: ZUL_PQS_OUT is not set: there is no output directory\n";
  if (!iDirectories.baseline.Known())
    std::cerr << "kexstats accept: neither KEXStatsTree_InputPath nor ZUL_PQS_IN is set: there is no baseline directory\n";
  return iDirectories.output.Known() && iDirectories.baseline.Known();
}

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
bool StageAll(const workflow::Directories& iDirectories, const Words& iNames, bool iSkipOthers,
              std::vector<Candidate>& oCandidates)
{
  bool allStaged = true;
  for (const std::string& name : iNames)
  {
    Candidate candidate{name, workflow::Promotion()};
    const workflow::Outcome staged = candidate.promotion.Stage(workflow::JoinPath(iDirectories.output.path, name),
                                                               workflow::JoinPath(iDirectories.baseline.path, name));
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

void CheckNames(const ParsedArguments& iParsed)
{
  const bool all = iParsed.Has("--all");
  if (all && !iParsed.positional.empty()) throw UsageError("--all takes no names, but '" + iParsed.positional[0] + "' was given");
  if (!all && iParsed.positional.empty()) throw UsageError("name at least one stats file, or give --all");
  for (const std::string& name : iParsed.positional)
    if (!workflow::IsPlainFileName(name)) throw UsageError("'" + name + "' is not a file name in the output directory");
}
} // namespace

int RunAccept(const Words& iArguments)
{
  const ParsedArguments parsed = ParseArguments(iArguments, {{"--all", false}});
  if (parsed.help)
  {
    std::cout << kAcceptHelp;
    return kExitSuccess;
  }
  CheckNames(parsed);
  const workflow::Directories directories = workflow::ResolveDirectories({});
  if (!DirectoriesAreKnown(directories)) return kExitTrouble;
  // Under a file-size limit a write past it then fails with EFBIG, which is reported and
  // cleaned up after, instead of the process being killed midway.
  std::signal(SIGXFSZ, SIG_IGN);
  Words names = parsed.positional;
  if (parsed.Has("--all"))
  {
    names.clear();
    const workflow::Outcome listed = workflow::ListRegularFiles(directories.output.path, names);
    if (!listed.Ok())
    {
      std::cerr << "kexstats accept: " << EscapeForDisplay(listed.Sentence()) << '\n';
      return kExitTrouble;
    }
  }
  std::vector<Candidate> candidates;
  if (!StageAll(directories, names, parsed.Has("--all"), candidates)) return kExitTrouble; // the staged files are removed
  int promoted = 0;
  if (!CommitAll(candidates, promoted)) return kExitTrouble;
  std::cout << "kexstats accept: " << promoted << " promoted, " << candidates.size() - static_cast<std::size_t>(promoted)
            << " unchanged\n";
  return kExitSuccess;
}
} // namespace kexstats_tool
