// The state of one stats file of a run against its baseline, as the status, review, prune and
// report commands and the checking processes' wire share it.
#ifndef KEXSTATS_TOOL_FILE_STATUS_H
#define KEXSTATS_TOOL_FILE_STATUS_H

#include "KEXStatsTreeDiff.h"

#include <string>
#include <vector>

namespace kexstats_tool
{
enum class FileState
{
  Match,      // both read, and the check passes (the test's, from its record, or the pair check)
  Differ,     // both read, and the check fails, or the baseline is not complete
  New,        // a current file with no baseline
  Stale,      // a baseline with no current file, after a whole run
  Unreadable, // one of the two cannot be read as a stats file
  Leftover,   // a current file of an earlier run, with no baseline
  NotInRun,   // a baseline whose test did not run in this (filtered or sharded) run
  Ignored,    // a file of the output directory that is not a stats file and has no record
  Conflict    // two output directories hold different bytes under one name
};
constexpr int kFileStateCount = 9;

// "match", "differ", "new", "stale", "unreadable", "leftover", "not in this run", "ignored",
// "conflict".
const char* FileStateName(FileState iState);

// Every text is raw bytes, escaped where it is printed.
struct FileStatus
{
  std::string name;
  FileState state = FileState::Unreadable;
  // Empty for a side that does not exist.
  std::string currentPath;
  std::string baselinePath;
  // The variant asked for ("" none: the check's, from its record, or the run's), and the
  // variant whose baseline was compared with ("" for the generic one).
  std::string variant;
  std::string baselineVariant;
  // One short line for people ("" for a plain match).
  std::string reason;
  // Lines about files that read but are not in the library's own form (a cut, CRLF line ends,
  // a hand edit).
  std::vector<std::string> warnings;
  // For an unreadable file: the library's report lines, then the cause found.
  std::vector<std::string> report;
  // The test whose check wrote the current file, from its record; empty when unknown.
  std::string test;
  // How the state was found, for people: "from the check's record", "judged again with the
  // check's options" (the files or the rules file changed since the check), "judged by the
  // tool" (no record).
  std::string origin;
  // Differ and Match: what the library's IsSameAs gave; when it decides otherwise than the
  // check, what it would have said (see LibraryCheckNote); and the engine's result (its
  // differences capped, see StatusOptions).
  bool libraryPassed = false;
  std::string note;
  kexstats::DiffResult diff;
  // What the run's PairExtra made of the pair in the checking process (see StatusOptions),
  // raw; empty when none was asked for.
  std::string extra;
  // Differ and Match, in a run looked at with a bound (see StatusOptions::bound): what lies
  // beyond it (see BeyondBound; its differences capped as diff's). Within the bound when
  // beyondBound.Total() is 0.
  bool boundJudged = false;
  kexstats::DiffResult beyondBound;
};
} // namespace kexstats_tool

#endif
