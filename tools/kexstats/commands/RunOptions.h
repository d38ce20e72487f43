// What the commands about a whole run share: their options, each defined once (the two
// directories, parallel jobs and the number of differences kept per file), the one resolution
// of the directories, and the writing of a report.
#ifndef KEXSTATS_TOOL_RUN_OPTIONS_H
#define KEXSTATS_TOOL_RUN_OPTIONS_H

#include "CommandLine.h"
#include "KEXStatsTreeDirectories.h"
#include "RunStatus.h"

#include <string>

namespace kexstats_tool
{
struct RunSettings
{
  // Several output directories are gathered into one run.
  std::vector<std::string> outputDirectories;
  std::string baselineDirectory;
  long jobs; // the number of cores unless given
  std::size_t maxDifferences = 100;
  // --max-rel and --max-abs; below 0 when not given.
  double maxRelative = -1;
  double maxAbsolute = -1;

  RunSettings();
};

// --output-dir DIR (repeatable) and --baseline-dir DIR, which every command that takes
// directories takes.
void AddDirectoryOptions(CLI::App& ioCommand, RunSettings& oSettings);
// The directories and -j N (--jobs N) and --max N.
void AddRunOptions(CLI::App& ioCommand, RunSettings& oSettings);
// --max-rel X and --max-abs Y: the bound of accept and review (see NumberBound).
void AddBoundOptions(CLI::App& ioCommand, RunSettings& oSettings);
// The bound they give; not given without --max-rel. Throws UsageError for --max-abs alone.
kexstats::workflow::NumberBound BoundOf(const RunSettings& iSettings);
// The bound in words, for people: "rel 1e-09", "rel 1e-09 or abs 1e-12".
std::string BoundText(const kexstats::workflow::NumberBound& iBound);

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

// The options of a run for WalkRun, with its directories as KnownDirectories gives them.
StatusOptions StatusOptionsOf(const RunSettings& iSettings);

// Replaces the file at iPath with iBytes whole, atomically, as a baseline is replaced (see
// ReplaceFile), without a check of the bytes. "" on success, else what failed (raw).
std::string WriteReportFile(const std::string& iPath, const std::string& iBytes);
} // namespace kexstats_tool

#endif
