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
  Match,      // both read, and the pair check passes
  Differ,     // both read, and the pair check fails, or the baseline is not complete
  New,        // a current file with no baseline
  Stale,      // a baseline with no current file
  Unreadable  // one of the two cannot be read as a stats file
};
constexpr int kFileStateCount = 5;

// "match", "differ", "new", "stale", "unreadable".
const char* FileStateName(FileState iState);

// Every text is raw bytes, escaped where it is printed.
struct FileStatus
{
  std::string name;
  FileState state = FileState::Unreadable;
  // Empty for a side that does not exist.
  std::string currentPath;
  std::string baselinePath;
  // The variant whose baseline was compared with; "" for the generic one.
  std::string baselineVariant;
  // One short line for people ("" for a plain match).
  std::string reason;
  // Lines about files that read but are not in the library's own form (a cut, CRLF line ends,
  // a hand edit).
  std::vector<std::string> warnings;
  // For an unreadable file: the library's report lines, then the cause found.
  std::vector<std::string> report;
  // Differ and Match: what the library's IsSameAs gave, when it decides otherwise than the
  // check what it would have said (see LibraryCheckNote), and the engine's result (its
  // differences capped, see StatusOptions).
  bool libraryPassed = false;
  std::string note;
  kexstats::DiffResult diff;
};
} // namespace kexstats_tool

#endif
