// What the commands about a whole run share: their options, each defined once (the two
// directories, the variant, the comparison, parallel jobs and the number of differences kept
// per file), the one resolution of the directories, the rules file, and the writing of a report.
#ifndef KEXSTATS_TOOL_RUN_OPTIONS_H
#define KEXSTATS_TOOL_RUN_OPTIONS_H

#include "CommandLine.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeRules.h"
#include "RunStatus.h"

#include <optional>
#include <string>

namespace kexstats_tool
{
struct RunSettings
{
  // Several output directories are gathered into one run.
  std::vector<std::string> outputDirectories;
  std::string baselineDirectory;
  // Given by --variant; empty: KEXSTATS_VARIANT. For the files that no check recorded, and
  // for the baselines that accept and review write.
  std::string variant;
  // The index of --compare's word (see CompareWord); -1 when not given. For the files that no
  // check recorded.
  int compare = -1;
  long jobs; // the number of cores unless given
  std::size_t maxDifferences = 100;
  double timeLimit = 0; // seconds per file; 0: none
  // --max-rel and --max-abs; below 0 when not given.
  double maxRelative = -1;
  double maxAbsolute = -1;

  RunSettings();
};

// --output-dir DIR (repeatable) and --baseline-dir DIR, which every command that takes
// directories takes.
void AddDirectoryOptions(CLI::App& ioCommand, RunSettings& oSettings);
// --variant NAME, for the commands that choose or write baselines.
void AddVariantOption(CLI::App& ioCommand, std::string& oVariant);
// --compare whole|library, for the commands that judge pairs.
void AddCompareOption(CLI::App& ioCommand, int& oCompare);
// The directories, the variant, the comparison, -j N (--jobs N), --max N and --time-limit
// SECONDS.
void AddRunOptions(CLI::App& ioCommand, RunSettings& oSettings);
// --max-rel X and --max-abs Y: the bound of accept and review (see NumberBound).
void AddBoundOptions(CLI::App& ioCommand, RunSettings& oSettings);
// The bound they give; not given without --max-rel. Throws UsageError for --max-abs alone.
kexstats::workflow::NumberBound BoundOf(const RunSettings& iSettings);
// The bound in words, for people: "rel 1e-09", "rel 1e-09 or abs 1e-12".
std::string BoundText(const kexstats::workflow::NumberBound& iBound);

// The comparison --compare chose (its index, -1 for none).
std::optional<kexstats::Compare> CompareOf(int iCompare);

// The variant of iGiven (--variant), else of KEXSTATS_VARIANT. Throws UsageError for one that
// names no variant.
std::string VariantOf(const std::string& iGiven);

// The rules file of iBaselineDirectory (see ReadRules). Throws CommandTrouble, with its place
// and what is wrong, when it cannot be used.
kexstats::workflow::Rules RulesOf(const std::string& iBaselineDirectory);

// The run's directories, normalised: those of iSettings; where an option is not given, those
// of the library's variables (see ResolveDirectories); where neither gives them, those that
// kexstats_discover_tests noted in the build tree that holds the working directory (see
// FindBuildRun). Throws UsageError naming each that is known in no way, and when an output
// directory is the baseline directory.
struct KnownRun
{
  std::vector<std::string> outputDirectories;
  std::string baselineDirectory;
};
KnownRun KnownDirectories(const RunSettings& iSettings);

// The options of a run for WalkRun, with its directories as KnownDirectories gives them, its
// variant and the rules file of its baseline directory (see VariantOf, RulesOf).
StatusOptions StatusOptionsOf(const RunSettings& iSettings);

// The variant whose baseline accept and review write for a file checked under iChecked (see
// CheckedVariant): --variant when given, else iChecked.
std::string VariantToWrite(const RunSettings& iSettings, const std::string& iChecked);

// Replaces the file at iPath with iBytes whole, atomically, as a baseline is replaced (see
// ReplaceFile), without a check of the bytes. "" on success, else what failed (raw).
std::string WriteReportFile(const std::string& iPath, const std::string& iBytes);
} // namespace kexstats_tool

#endif
