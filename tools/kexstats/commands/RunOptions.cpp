// The run commands' shared options and the resolution of their directories.
#include "RunOptions.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXStatsTreeTextEscape.h"

#include <algorithm>
#include <thread>

namespace kexstats_tool
{
namespace workflow = kexstats::workflow;

RunSettings::RunSettings() : jobs(std::max(1L, static_cast<long>(std::thread::hardware_concurrency()))) {}

void AddDirectoryOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  AddTexts(ioCommand, "--output-dir", oSettings.outputDirectories, "DIR",
           "the current stats files (default: $ZUL_PQS_OUT, else the run noted in the build tree); give it once per "
           "shard or machine to judge their folders as one run");
  AddText(ioCommand, "--baseline-dir", oSettings.baselineDirectory, "DIR",
          "the baselines (default: $KEXStatsTree_InputPath, else $ZUL_PQS_IN, else the run noted in the build tree)");
}

void AddRunOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  AddDirectoryOptions(ioCommand, oSettings);
  AddPositiveCount(ioCommand, "-j,--jobs", oSettings.jobs,
                   "check N files at a time, each in a process of its own (default: the number of cores); the output "
                   "is the same for every N");
  AddPositiveCount(ioCommand, "--max", oSettings.maxDifferences, "keep at most N differences per file (default 100)");
}

void AddBoundOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  AddNonNegativeNumber(ioCommand, "--max-rel", oSettings.maxRelative,
                       "promote only the files whose every difference is a number that moved by at most X times the "
                       "larger magnitude (or by --max-abs); list the others with their largest difference and why");
  AddNonNegativeNumber(ioCommand, "--max-abs", oSettings.maxAbsolute,
                       "with --max-rel: a number that moved by at most X is within the bound too");
}

workflow::NumberBound BoundOf(const RunSettings& iSettings)
{
  if (iSettings.maxAbsolute >= 0 && iSettings.maxRelative < 0) throw UsageError("--max-abs bounds numbers with --max-rel only");
  workflow::NumberBound bound;
  bound.given = iSettings.maxRelative >= 0;
  bound.relative = std::max(0.0, iSettings.maxRelative);
  bound.absolute = std::max(0.0, iSettings.maxAbsolute);
  return bound;
}

std::string BoundText(const workflow::NumberBound& iBound)
{
  std::string text = "rel " + KEXStatsTreeTextEscape::NumberForDisplay(iBound.relative);
  if (iBound.absolute > 0) text += " or abs " + KEXStatsTreeTextEscape::NumberForDisplay(iBound.absolute);
  return text;
}

KnownRun KnownDirectories(const RunSettings& iSettings)
{
  const workflow::Directories resolved = workflow::ResolveDirectories(
    {iSettings.outputDirectories.empty() ? std::string() : iSettings.outputDirectories.front(), "--output-dir",
     iSettings.baselineDirectory, "--baseline-dir"});
  KnownRun run;
  for (const std::string& directory : iSettings.outputDirectories) run.outputDirectories.push_back(workflow::NormalisedPath(directory));
  if (run.outputDirectories.empty() && resolved.output.Known()) run.outputDirectories.push_back(resolved.output.path);
  run.baselineDirectory = resolved.baseline.path;
  if (run.outputDirectories.empty() || !resolved.baseline.Known())
  {
    workflow::BuildRun noted;
    if (workflow::FindBuildRun(noted).Ok())
    {
      if (run.outputDirectories.empty()) run.outputDirectories = noted.outputDirectories;
      if (!resolved.baseline.Known()) run.baselineDirectory = noted.baselineDirectory;
    }
  }
  std::string missing;
  if (run.outputDirectories.empty())
    missing = "no output directory: give --output-dir, set ZUL_PQS_OUT, or run from a build tree whose tests ran";
  if (run.baselineDirectory.empty())
    missing += std::string(missing.empty() ? "" : "\n") +
               "no baseline directory: give --baseline-dir, set KEXStatsTree_InputPath (or ZUL_PQS_IN), or run from a build "
               "tree whose tests ran";
  if (!missing.empty()) throw UsageError(missing);
  for (const std::string& output : run.outputDirectories)
    if (workflow::AreSameFile(output, run.baselineDirectory))
      throw UsageError("the output directory " + output + " is the baseline directory: every file would be compared with "
                       "itself; give two different directories");
  return run;
}

StatusOptions StatusOptionsOf(const RunSettings& iSettings)
{
  const KnownRun directories = KnownDirectories(iSettings);
  StatusOptions options;
  options.outputDirectories = directories.outputDirectories;
  options.baselineDirectory = directories.baselineDirectory;
  options.jobs = iSettings.jobs;
  options.maxDifferences = iSettings.maxDifferences;
  options.bound = BoundOf(iSettings);
  return options;
}

std::string WriteReportFile(const std::string& iPath, const std::string& iBytes)
{
  const workflow::Outcome written = workflow::ReplaceFile(iPath, iBytes);
  return written.Ok() ? std::string() : written.Sentence();
}
} // namespace kexstats_tool
