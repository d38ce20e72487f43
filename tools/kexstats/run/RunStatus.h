// The state of a whole run: every stats file of the output directory against its baseline,
// as data that the status, review and prune commands and the machine-readable reports share.
#ifndef KEXSTATS_TOOL_RUN_STATUS_H
#define KEXSTATS_TOOL_RUN_STATUS_H

#include "FileStatus.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreeRules.h"
#include "RunPlan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kexstats_tool
{
// What a command needs of a pair's trees beyond the status (the report page's trees), made in
// the checking process, where the trees are, so that the main process never reads a file or
// runs a loaded type's code; carried in FileStatus::extra.
using PairExtra = std::function<std::string(const kexstats::workflow::PairCheck& iCheck, const FileStatus& iStatus)>;

struct StatusOptions
{
  // Resolved (see ResolveDirectories); all known. Several output directories (one per shard
  // or machine) are gathered into one run.
  std::vector<std::string> outputDirectories;
  std::string baselineDirectory;
  // The baselines' variant ("" none), checked (see CheckVariantName), and the comparison asked
  // for (unset: the whole tree, with the rules' compare): for the files that no check
  // recorded, since a check's record keeps the test's own.
  std::string variant;
  std::optional<kexstats::Compare> compare;
  // The rules file of the baseline directory (no rules when there is none).
  kexstats::workflow::Rules rules;
  // Parallel checks (at least 1); each runs in a process of its own.
  long jobs = 1;
  // Seconds a file's check may take before it is given up as unreadable (0: no limit).
  double timeLimit = 0;
  // Differences kept per file (0: all), and the depth to which their paths are kept whole
  // (see DiffOptions::wholePathDepth).
  std::size_t maxDifferences = 100;
  std::size_t wholePathDepth = 16;
  // Made for every file whose pair was read; none when empty.
  PairExtra extra;
  // When given, each file compared is also judged against it (see FileStatus::beyondBound).
  kexstats::workflow::NumberBound bound;
};

// A label's largest number difference over a run, and the file that holds it.
struct RunLabelChange
{
  std::string file;
  kexstats::Difference largest;
};

// Where a run's number differences lie: those that count of every file compared (see
// kexstats::NumberChanges), gathered as the files come.
struct RunNumbers
{
  // At most this many labels are kept.
  static constexpr std::size_t kLabels = 10;

  long byDecade[kexstats::kDecadeCount] = {};
  // The files with such differences.
  long files = 0;
  // The labels with the largest, largest first. Exact however many labels the files have:
  // a label among the run's largest is among the largest of the file that holds its largest.
  std::vector<RunLabelChange> largestByLabel;

  long Count() const
  {
    long count = 0;
    for (long inDecade : byDecade) count += inDecade;
    return count;
  }
  // Adds the number differences iNumbers of the file iFile.
  void Add(const std::string& iFile, const kexstats::NumberChanges& iNumbers);
};

// What a run is, without its files.
struct RunSummary
{
  std::vector<std::string> outputDirectories;
  std::string baselineDirectory;
  // Whether every test the run is meant to run has run (see RunPlan), and if not what it left
  // out; and the records that did not read, raw.
  bool whole = true;
  std::string partial;
  std::vector<std::string> unreadableRecords;
  // When the run was looked at, UTC, as 2026-12-24T00:30:00Z.
  std::string time;
  long counts[kFileStateCount] = {};
  RunNumbers numbers;

  long Count(FileState iState) const { return counts[static_cast<int>(iState)]; }
  // The files of every state.
  long Files() const
  {
    long files = 0;
    for (long count : counts) files += count;
    return files;
  }
};

struct RunStatus : RunSummary
{
  // Sorted by name; a name has one entry.
  std::vector<FileStatus> files;
};

// The time iSeconds (since 1970) as the run's reports give times: UTC, as 2026-12-24T00:30:00Z.
std::string UtcTime(std::int64_t iSeconds);

// Receives each file of a run, in name order.
using FileSink = std::function<void(const FileStatus& iFile)>;

// The variant iFile is checked under: the one its check asked for when it has a record, else
// that of iOptions.
std::string CheckedVariant(const PlannedFile& iFile, const StatusOptions& iOptions);

// The state of one planned file (see RunPlan): from its check's record while the files are
// still the bytes the check compared and the rules file is the one it was judged under; else
// compared with the workflow's pair check, with the record's options and variant when there is
// one, the defaults of iOptions otherwise, under the rules file of iOptions. A baseline that
// reads but is not complete differs. A file that neither reads as a complete stats file nor
// has a record nor a name ending in ".stats" is ignored. Never throws for a bad file. Takes
// std::cout while the library reads and compares.
FileStatus CheckPlannedFile(const PlannedFile& iFile, const RunPlan& iPlan, const StatusOptions& iOptions);

// Looks at the whole run, handing each file to iSink in name order as soon as it is checked
// and keeping none: "" with oSummary filled, else why the directories cannot be used (iSink
// then got nothing), raw, one line each. The checks run in iOptions.jobs child processes (or
// as many as the limits allow), so that code of a loaded library that crashes, hangs or ends
// its process wrongs no other file: each process holds one pair at a time and at most a pipe's
// worth of results ahead of iSink, and the files come in name order whatever the number of
// processes. The file whose check a process did not finish is unreadable, with the reason. A
// baseline with no current file (or only one left over from an earlier run) is stale after a
// whole run and not in this run otherwise; a variant baseline of a current file is that
// file's (see RunPlan), never stale.
std::string WalkRun(const StatusOptions& iOptions, RunSummary& oSummary, const FileSink& iSink);

// WalkRun over the run iPlan that PlanRun made of the directories of iOptions, for a command
// that needs the plan itself too; "" with oSummary filled, else why the checking processes
// could not start (iSink then got nothing).
std::string WalkPlan(const RunPlan& iPlan, const StatusOptions& iOptions, RunSummary& oSummary, const FileSink& iSink);

// WalkRun, keeping every file in oStatus.files.
std::string LookAtRun(const StatusOptions& iOptions, RunStatus& oStatus);
} // namespace kexstats_tool

#endif
