// The run commands' shared options and the resolution of their directories.
#include "RunOptions.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXStatsTreeTextEscape.h"
#include "KEXStatsTreeVariants.h"

#include <algorithm>
#include <thread>

namespace kexstats_tool
{
namespace workflow = kexstats::workflow;

namespace
{
// --compare's words, by index.
const std::vector<std::string> kCompareWords = {workflow::CompareWord(kexstats::Compare::WholeTree),
                                                workflow::CompareWord(kexstats::Compare::LibraryCheck)};
} // namespace

// hardware_concurrency may return 0 when the number of cores cannot be told, so the floor of 1
// keeps at least one job. Both arguments are long because std::max needs them of one type.
RunSettings::RunSettings() : jobs(std::max(1L, static_cast<long>(std::thread::hardware_concurrency()))) {}

void AddDirectoryOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  AddTexts(ioCommand, "--output-dir", oSettings.outputDirectories, "DIR",
           "the current stats files (default: $ZUL_PQS_OUT, else the run noted in the build tree); give it once per "
           "shard or machine to judge their folders as one run");
  AddText(ioCommand, "--baseline-dir", oSettings.baselineDirectory, "DIR",
          "the baselines (default: $KEXStatsTree_InputPath, else $ZUL_PQS_IN, else the run noted in the build tree)");
}

void AddVariantOption(CLI::App& ioCommand, std::string& oVariant)
{
  AddText(ioCommand, "--variant", oVariant, "NAME",
          "the baselines' variant: NAME.stats is compared with its variant NAME.<variant>.stats where there is one "
          "(default: $KEXSTATS_VARIANT; a file whose check left a record keeps the variant of its check)");
}

void AddCompareOption(CLI::App& ioCommand, int& oCompare)
{
  // What is stored is an index into kCompareWords, not the word, so the order of that list is the
  // meaning of the number: 0 is the whole tree, 1 the library's check. CompareOf turns it back
  // through the same list.
  AddChoice(ioCommand, "--compare", kCompareWords, oCompare, "MODE",
            "whole (the default): every difference in the whole tree fails, but for what kexstats.toml lets through; "
            "library: only those where the library's check looks, as IsSameAs judges (wins over the rules file's "
            "compare); a file of a run whose check left a record is judged as that check chose");
}

void AddRunOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  // The defaults already stand in oSettings before parsing, jobs from the constructor and the rest
  // from the field initialisers; the numbers named in the help texts below have to be kept in step
  // with them by hand.
  AddDirectoryOptions(ioCommand, oSettings);
  AddVariantOption(ioCommand, oSettings.variant);
  AddCompareOption(ioCommand, oSettings.compare);
  AddPositiveCount(ioCommand, "-j,--jobs", oSettings.jobs,
                   "check N files at a time, each in a process of its own (default: the number of cores; at most as "
                   "many as the limits on open files and processes allow, said on standard error); the output is the "
                   "same for every N");
  AddPositiveCount(ioCommand, "--max", oSettings.maxDifferences, "keep at most N differences per file (default 100)");
  AddNonNegativeNumber(ioCommand, "--time-limit", oSettings.timeLimit,
                       "give up on a file whose check takes longer than X seconds: it is reported unreadable with that "
                       "reason, and the other files are still checked (default 0: no limit)");
}

void AddBoundOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  // Both bounds start at -1, and BoundOf takes anything from 0 up as given. An explicit 0 is
  // therefore a real bound, not the same as leaving the option out.
  AddNonNegativeNumber(ioCommand, "--max-rel", oSettings.maxRelative,
                       "promote only the files whose every difference is a number that moved by at most X times the "
                       "larger magnitude (or by --max-abs); list the others with their largest difference and why");
  AddNonNegativeNumber(ioCommand, "--max-abs", oSettings.maxAbsolute,
                       "with --max-rel: a number that moved by at most X is within the bound too");
}

workflow::NumberBound BoundOf(const RunSettings& iSettings)
{
  // The absolute bound only widens a relative one, so alone it is refused rather than dropped
  // silently.
  if (iSettings.maxAbsolute >= 0 && iSettings.maxRelative < 0) throw UsageError("--max-abs bounds numbers with --max-rel only");
  workflow::NumberBound bound;
  bound.given = iSettings.maxRelative >= 0;
  // The -1 of an option not given must not reach the bound as a number. With --max-rel 1e-9 alone
  // the result is given, relative 1e-9, absolute 0; with neither option it is not given, 0 and 0.
  bound.relative = std::max(0.0, iSettings.maxRelative);
  bound.absolute = std::max(0.0, iSettings.maxAbsolute);
  return bound;
}

std::string BoundText(const workflow::NumberBound& iBound)
{
  std::string text = "rel " + KEXStatsTreeTextEscape::NumberForDisplay(iBound.relative);
  // An absolute bound of 0 adds nothing to the relative one, so it is left out of the text.
  // Whether the bound was given at all is not looked at here.
  if (iBound.absolute > 0) text += " or abs " + KEXStatsTreeTextEscape::NumberForDisplay(iBound.absolute);
  return text;
}

KnownRun KnownDirectories(const RunSettings& iSettings)
{
  // Only the first output directory goes in, which is enough to tell that the option was given;
  // the loop below takes the full list from the settings. An empty string stands for an option not
  // given.
  const workflow::Directories resolved = workflow::ResolveDirectories(
    {iSettings.outputDirectories.empty() ? std::string() : iSettings.outputDirectories.front(), "--output-dir",
     iSettings.baselineDirectory, "--baseline-dir"});
  KnownRun run;
  for (const std::string& directory : iSettings.outputDirectories) run.outputDirectories.push_back(workflow::NormalisedPath(directory));
  // A resolved directory is used only when the options named none, otherwise the first one would
  // be listed twice.
  if (run.outputDirectories.empty() && resolved.output.Known()) run.outputDirectories.push_back(resolved.output.path);
  run.baselineDirectory = resolved.baseline.path;
  // The noted run is looked up only when a directory is still unknown, and each half is filled in
  // by itself: with --output-dir given and no baseline known, only the baseline directory comes
  // from the note.
  if (run.outputDirectories.empty() || !resolved.baseline.Known())
  {
    workflow::BuildRun noted;
    // A failed lookup is not reported for itself. The directory then stays empty and the messages
    // below name it.
    if (workflow::FindBuildRun(noted).Ok())
    {
      if (run.outputDirectories.empty()) run.outputDirectories = noted.outputDirectories;
      if (!resolved.baseline.Known()) run.baselineDirectory = noted.baselineDirectory;
    }
  }
  // Both gaps are collected before throwing, one per line, so that a user who gave neither
  // directory learns of both at once.
  std::string missing;
  if (run.outputDirectories.empty())
    missing = "no output directory: give --output-dir, set ZUL_PQS_OUT, or run from a build tree whose tests ran";
  if (run.baselineDirectory.empty())
    missing += std::string(missing.empty() ? "" : "\n") +
               "no baseline directory: give --baseline-dir, set KEXStatsTree_InputPath (or ZUL_PQS_IN), or run from a build "
               "tree whose tests ran";
  if (!missing.empty()) throw UsageError(missing);
  // Runs after all sources have been merged, so a directory from a variable or from the noted run
  // is checked like one from the command line, and one match among several is enough to refuse the
  // run.
  for (const std::string& output : run.outputDirectories)
    if (workflow::AreSameFile(output, run.baselineDirectory))
      throw UsageError("the output directory " + output + " is the baseline directory: every file would be compared with "
                       "itself; give two different directories");
  return run;
}

std::optional<kexstats::Compare> CompareOf(int iCompare)
{
  // No value means that the command line made no choice, which must stay distinct from index 0,
  // the whole tree.
  if (iCompare < 0) return std::nullopt;
  // The index is not checked here: it must be below the size of kCompareWords, as AddCompareOption
  // stores it.
  return workflow::CompareOfWord(kCompareWords[static_cast<std::size_t>(iCompare)]);
}

std::string VariantOf(const std::string& iGiven)
{
  const std::string variant = iGiven.empty() ? workflow::VariantFromEnvironment() : iGiven;
  // The name is checked whichever source it came from, so a bad one in the environment stops the
  // command just as a bad --variant does.
  const std::string wrong = workflow::CheckVariantName(variant);
  if (!wrong.empty()) throw UsageError(wrong);
  return variant;
}

workflow::Rules RulesOf(const std::string& iBaselineDirectory)
{
  workflow::Rules rules;
  const workflow::Outcome read = workflow::ReadRules(iBaselineDirectory, rules);
  // Unusable rules end the command instead of leaving it to judge by the default-constructed ones.
  if (!read.Ok()) throw CommandTrouble("the rules file cannot be used: " + read.Sentence());
  return rules;
}

StatusOptions StatusOptionsOf(const RunSettings& iSettings)
{
  // The directories come first because the rules are read from the baseline directory found here.
  // Each of the helpers called below may throw, so a caller gets either complete options or none.
  const KnownRun directories = KnownDirectories(iSettings);
  StatusOptions options;
  options.outputDirectories = directories.outputDirectories;
  options.baselineDirectory = directories.baselineDirectory;
  options.variant = VariantOf(iSettings.variant);
  options.compare = CompareOf(iSettings.compare);
  options.rules = RulesOf(options.baselineDirectory);
  options.jobs = iSettings.jobs;
  options.maxDifferences = iSettings.maxDifferences;
  options.timeLimit = iSettings.timeLimit;
  // BoundOf is called for every run, so --max-abs without --max-rel is refused here as well.
  options.bound = BoundOf(iSettings);
  return options;
}

std::string VariantToWrite(const RunSettings& iSettings, const std::string& iChecked)
{
  // An empty setting goes straight to iChecked and the environment is not asked again, so the
  // baseline written belongs to the variant the file was checked under.
  return iSettings.variant.empty() ? iChecked : iSettings.variant;
}

std::string WriteReportFile(const std::string& iPath, const std::string& iBytes)
{
  const workflow::Outcome written = workflow::ReplaceFile(iPath, iBytes);
  // A failure comes back as text instead of an exception, leaving the caller to decide whether it
  // ends the command.
  return written.Ok() ? std::string() : written.Sentence();
}
} // namespace kexstats_tool
