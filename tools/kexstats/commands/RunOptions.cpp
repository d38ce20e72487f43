// The run commands' shared options and the resolution of their directories.
#include "RunOptions.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeVariants.h"

#include <algorithm>
#include <thread>

namespace kexstats_tool
{
namespace workflow = kexstats::workflow;

RunSettings::RunSettings() : jobs(std::max(1L, static_cast<long>(std::thread::hardware_concurrency()))) {}

void AddDirectoryOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  AddText(ioCommand, "--output-dir", oSettings.outputDirectory, "DIR", "the current stats files (default: $ZUL_PQS_OUT)");
  AddText(ioCommand, "--baseline-dir", oSettings.baselineDirectory, "DIR",
          "the baselines (default: $KEXStatsTree_InputPath, else $ZUL_PQS_IN)");
}

void AddVariantOption(CLI::App& ioCommand, std::string& oVariant)
{
  AddText(ioCommand, "--variant", oVariant, "NAME",
          "the baselines' variant: NAME.stats is compared with its variant NAME.<variant>.stats where there is one "
          "(default: $KEXSTATS_VARIANT)");
}

void AddCompareOption(CLI::App& ioCommand, int& oCompare)
{
  AddChoice(ioCommand, "--compare", {"whole", "library"}, oCompare, "MODE",
            "whole (the default): every difference in the whole tree fails, but for what kexstats.toml lets through; "
            "library: only those where the library's check looks, as IsSameAs judges (wins over the rules file's "
            "compare)");
}

void AddRunOptions(CLI::App& ioCommand, RunSettings& oSettings)
{
  AddDirectoryOptions(ioCommand, oSettings);
  AddVariantOption(ioCommand, oSettings.variant);
  AddCompareOption(ioCommand, oSettings.compare);
  AddPositiveCount(ioCommand, "-j,--jobs", oSettings.jobs,
                   "check N files at a time, each in a process of its own (default: the number of cores); the output "
                   "is the same for every N");
  AddPositiveCount(ioCommand, "--max", oSettings.maxDifferences, "keep at most N differences per file (default 100)");
}

workflow::Directories KnownDirectories(const RunSettings& iSettings)
{
  const workflow::Directories directories = workflow::ResolveDirectories(
    {iSettings.outputDirectory, "--output-dir", iSettings.baselineDirectory, "--baseline-dir"});
  std::string missing;
  if (!directories.output.Known()) missing = "no output directory: set ZUL_PQS_OUT or give --output-dir";
  if (!directories.baseline.Known())
    missing += std::string(missing.empty() ? "" : "\n") +
               "no baseline directory: set KEXStatsTree_InputPath (or ZUL_PQS_IN) or give --baseline-dir";
  if (!missing.empty()) throw UsageError(missing);
  return directories;
}

std::optional<kexstats::Compare> CompareOf(int iCompare)
{
  if (iCompare < 0) return std::nullopt;
  return iCompare == 0 ? kexstats::Compare::WholeTree : kexstats::Compare::LibraryCheck;
}

std::string VariantOf(const std::string& iGiven)
{
  const std::string variant = iGiven.empty() ? workflow::VariantFromEnvironment() : iGiven;
  const std::string wrong = workflow::CheckVariantName(variant);
  if (!wrong.empty()) throw UsageError(wrong);
  return variant;
}

workflow::Rules RulesOf(const std::string& iBaselineDirectory)
{
  workflow::Rules rules;
  const workflow::Outcome read = workflow::ReadRules(iBaselineDirectory, rules);
  if (!read.Ok()) throw CommandTrouble("the rules file cannot be used: " + read.Sentence());
  return rules;
}

StatusOptions StatusOptionsOf(const RunSettings& iSettings)
{
  const workflow::Directories directories = KnownDirectories(iSettings);
  StatusOptions options;
  options.outputDirectory = directories.output.path;
  options.baselineDirectory = directories.baseline.path;
  options.variant = VariantOf(iSettings.variant);
  options.compare = CompareOf(iSettings.compare);
  options.rules = RulesOf(options.baselineDirectory);
  options.jobs = iSettings.jobs;
  options.maxDifferences = iSettings.maxDifferences;
  return options;
}

std::string WriteReportFile(const std::string& iPath, const std::string& iBytes)
{
  const workflow::Outcome written = workflow::ReplaceFile(iPath, iBytes);
  return written.Ok() ? std::string() : written.Sentence();
}
} // namespace kexstats_tool
