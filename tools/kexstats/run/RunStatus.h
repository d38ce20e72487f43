// The state of a whole run: every stats file of the output directory against its baseline,
// as data that the status, review and prune commands and the machine-readable reports share.
#ifndef KEXSTATS_TOOL_RUN_STATUS_H
#define KEXSTATS_TOOL_RUN_STATUS_H

#include "FileStatus.h"
#include "KEXStatsTreeRules.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kexstats_tool
{
struct StatusOptions
{
  // Resolved (see ResolveDirectories); both known.
  std::string outputDirectory;
  std::string baselineDirectory;
  // The baselines' variant ("" none), checked (see CheckVariantName).
  std::string variant;
  // The comparison asked for; unset: the whole tree, with the rules' compare.
  std::optional<kexstats::Compare> compare;
  // The rules file of the baseline directory (no rules when there is none).
  kexstats::workflow::Rules rules;
  // Parallel checks (at least 1); each runs in a process of its own.
  long jobs = 1;
  // Differences kept per file (0: all).
  std::size_t maxDifferences = 100;
};

// What a run is, without its files.
struct RunSummary
{
  std::string outputDirectory;
  std::string baselineDirectory;
  // When the run was looked at, UTC, as 2026-12-24T00:30:00Z.
  std::string time;
  long counts[kFileStateCount] = {};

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

// Receives each file of a run, in name order.
using FileSink = std::function<void(const FileStatus& iFile)>;

// The names that the run's commands look at in iDirectory: its regular files, sorted, without
// hidden ones (a leading '.', such as .gitattributes and the store's temporary files) and the
// rules file (kexstats.toml). False, with the reason in oError, when the directory cannot be
// listed.
bool ListStatsFileNames(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError);

// Leaves out of ioBaselineNames (sorted) the variant baselines of the current files
// iCurrentNames (sorted), which are those files' baselines and never stale; a name that is a
// current file's own stays.
void DropVariantsOf(const std::vector<std::string>& iCurrentNames, std::vector<std::string>& ioBaselineNames);

// Compares one current file with its baseline (the variant's where there is one; it may not
// exist) with the workflow's pair check, under the options and rules of iOptions; never throws
// for a bad file. A baseline that reads but is not complete differs. Takes std::cout while the
// library reads and compares.
FileStatus CheckOneFile(const std::string& iName, const StatusOptions& iOptions);

// Looks at the whole run, handing each file to iSink in name order as soon as it is checked
// and keeping none (a variant baseline of a current file is that file's, never stale): ""
// with oSummary filled, else why the directories cannot be used (iSink then got nothing),
// raw, one line each. With iOptions.jobs above 1 the checks run in that many child processes,
// each holding one pair at a time and at most a pipe's worth of results ahead of iSink, and
// the files come in the same order as with one. A process that dies leaves its files
// unreadable, with the reason.
std::string WalkRun(const StatusOptions& iOptions, RunSummary& oSummary, const FileSink& iSink);

// WalkRun, keeping every file in oStatus.files.
std::string LookAtRun(const StatusOptions& iOptions, RunStatus& oStatus);
} // namespace kexstats_tool

#endif
