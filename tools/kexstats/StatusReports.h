// How the state of a run and the differences of one pair are written: lines for people, JSON
// for scripts (and the HTML report built from the same data), JUnit XML for CI systems.
#ifndef KEXSTATS_TOOL_STATUS_REPORTS_H
#define KEXSTATS_TOOL_STATUS_REPORTS_H

#include "RunStatus.h"

#include <ostream>
#include <string>

namespace kexstats
{
// The difference report of one file: one DescribeDifference line each, then a line for those
// not kept.
std::string DifferenceReport(const FileStatus& iFile);

// One line per file (`differ     name: reason`), the warnings below it, then the counts.
void PrintStatusLines(const RunStatus& iRun, std::ostream& ioOut);

// The engine's result as a JSON object: counts by kind, both verdicts, and every difference
// kept with both sides, the label, the library's view and the number deltas.
void WriteDifferencesJson(const DiffResult& iDiff, std::ostream& ioOut);

// The whole run as one JSON object: the directories, the time, the counts by state, and each
// file with its state, reason, paths, warnings, report lines and differences.
void WriteStatusJson(const RunStatus& iRun, std::ostream& ioOut);

// The run as a JUnit XML document: one test case per file; a difference or a new file is a
// failure with the difference report as its text, an unreadable file an error, a stale
// baseline skipped (a failure when iStaleFails). Every byte from a file is escaped, so the
// document is plain ASCII.
std::string StatusJunit(const RunStatus& iRun, bool iStaleFails);
} // namespace kexstats

#endif
