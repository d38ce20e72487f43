// A stats file as the workflow sees it: its bytes, read once, and the tree that the library's
// reader makes of exactly those bytes; and whether the file is complete, judged on the same
// bytes: in the form the library writes, so that it reads back into a tree that writes the
// same bytes again. A file cut short, converted to CRLF line ends or edited by hand usually
// still reads, as a different tree; completeness is how such files are caught.
#ifndef KEXSTATS_WORKFLOW_STATS_FILE_H
#define KEXSTATS_WORKFLOW_STATS_FILE_H

#include "KEXStatsTreeDataTree.h"
#include "KEXStatsTreeOutcome.h"

#include <memory>
#include <string>

namespace kexstats
{
namespace workflow
{
using TreePtr = std::unique_ptr<KEXStatsTreeDataTree>;

struct StatsFile
{
  std::string path;
  std::string bytes;
  // What the library's reader made of bytes; null when it could not read them.
  TreePtr tree;
};

// Reads the bytes of the file at iPath once (see ReadRegularFile) into oFile, without its tree:
// Done, Missing with the library's report line for a file it cannot open, or CannotRead.
Outcome ReadStatsFileBytes(const std::string& iPath, StatsFile& oFile);

// Reads the file at iPath once (see ReadStatsFileBytes) and parses those bytes (see
// ParseStatsBytes). Done with oFile filled; Missing, with the library's report line for a file
// it cannot open; CannotRead; or NotStatsFile with the library's report lines and the cause
// (see WhyUnreadable). Takes std::cout
// while the library reads (see CaptureReportLines).
Outcome ReadStatsFile(const std::string& iPath, StatsFile& oFile);

// Reads iBytes with the library's reader, through the thread's memory file, so that the tree
// is made of exactly these bytes. Done with oTree, or NotStatsFile naming iPath, as above;
// CannotRead when no memory file can be had.
Outcome ParseStatsBytes(const std::string& iPath, const std::string& iBytes, TreePtr& oTree);

// Whether a file that read is complete: its tree, written again with the library's field
// writer into memory, gives its bytes. The writing stops once it is well past the file's size,
// so time and memory stay linear in the file's bytes however deep the tree (a compact file
// 40,000 levels deep departs from its form in its first records, whose form would hold 800
// million tabs). Done, or Incomplete with the cause worded to follow the file's path: CRLF
// line ends with their fix, "is cut short: ...", bytes after the end of the tree, or the first
// byte where it departs from the library's form; CannotWrite when the tree cannot be written
// again. iFile.tree must be set.
Outcome CheckComplete(const StatsFile& iFile);

// Why bytes that the library cannot read as a stats file do not read, worded to follow the
// file's path: CRLF line ends with their fix (see CrlfLineEndsCause), a file cut short inside a
// field with the place where it ends, or "does not read as a stats file".
std::string WhyUnreadable(const std::string& iBytes);

// "" unless iBytes has CRLF line ends (every line feed preceded by a carriage return, at
// least one of them); then that cause with its fix, worded to follow the file's path.
std::string CrlfLineEndsCause(const std::string& iBytes);

// The rule every file meets before it becomes a baseline: it reads as a stats file into a
// tree that writes the same bytes again (ParseStatsBytes, then CheckComplete). Done, or the
// outcome of the first that fails.
Outcome CheckBaselineCandidate(const std::string& iPath, const std::string& iBytes);
} // namespace workflow
} // namespace kexstats

#endif
