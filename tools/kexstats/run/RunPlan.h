// What a run is before any file is compared: its output directories (one per shard or machine)
// gathered into one list of names, each with the current file that stands for it, the record
// of its check, and whether it is left over from an earlier run; and what the run's records
// say of the run as a whole (whether every test it is meant to run has run).
#ifndef KEXSTATS_TOOL_RUN_PLAN_H
#define KEXSTATS_TOOL_RUN_PLAN_H

#include "KEXStatsTreeRunRecord.h"

#include <string>
#include <vector>

namespace kexstats_tool
{
struct PlannedFile
{
  std::string name;
  // The output directory whose current file stands for the name; empty when none holds one.
  std::string outputDirectory;
  // Set when two output directories hold different bytes under the name: one line, raw,
  // naming both (and their tests when recorded).
  std::string conflict;
  bool baseline = false; // the baseline directory holds the name
  bool recorded = false;
  kexstats::workflow::CheckRecord record;
  // Set when the current file is left over from an earlier run: why, raw.
  std::string leftover;

  bool HasCurrent() const { return !outputDirectory.empty(); }
};

struct RunPlan
{
  std::vector<std::string> outputDirectories;
  std::string baselineDirectory;
  // The names of the baseline directory (see ListStatsFileNames), variant baselines included.
  std::vector<std::string> baselineNames;
  // Sorted by name; a name has one entry. A variant baseline of a current file of this run
  // has none: it is that file's baseline (see DropVariantsOf).
  std::vector<PlannedFile> files;
  // Whether any record tells what the run was meant to run. Without one, the run is taken
  // as whole, as the files alone show it.
  bool known = false;
  // Every test the run is meant to run has run (also when nothing is known).
  bool whole = true;
  // The tests the run's programs hold, and how many of them ran.
  long suiteTests = 0;
  long ranTests = 0;
  // A partial run: what it left out, for people ("3 of 10 tests ran; not run: Mesh.Sphere,
  // ..."), raw.
  std::string partial;
  // Records that do not read, which the run is judged without.
  std::vector<std::string> unreadableRecords;
};

// Lists the output directories and the baseline directory and reads the records of the output
// directories into oPlan. "" when all could be listed, else why not (raw, one line each).
std::string PlanRun(const std::vector<std::string>& iOutputDirectories, const std::string& iBaselineDirectory, RunPlan& oPlan);

// The names that the run's commands look at in iDirectory: its regular files, sorted, without
// hidden ones (a leading '.', such as .gitattributes, the store's temporary files and the run's
// records) and the rules file (kexstats.toml). False, with the reason in oError, when the
// directory cannot be listed.
bool ListStatsFileNames(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError);

// Leaves out of ioBaselineNames (sorted) the variant baselines of the current files
// iCurrentNames (sorted), which are those files' baselines and never stale; a name that is a
// current file's own stays.
void DropVariantsOf(const std::vector<std::string>& iCurrentNames, std::vector<std::string>& ioBaselineNames);
} // namespace kexstats_tool

#endif
