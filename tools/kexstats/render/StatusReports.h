// How the state of a run and the differences of one pair are written: lines for people, JSON
// for scripts (and the HTML report built from the same data), JUnit XML for CI systems.
#ifndef KEXSTATS_TOOL_STATUS_REPORTS_H
#define KEXSTATS_TOOL_STATUS_REPORTS_H

#include "RunStatus.h"

#include <ostream>
#include <string>

namespace kexstats_tool
{
// The difference report of one file: one DescribeDifference line each, then a line for those
// not kept.
std::string DifferenceReport(const FileStatus& iFile);

// The line of one file (`differ     name: reason`) and below it the variant compared with, its
// warnings, what the library's check alone would have said, and each difference let through
// with the option or rule that did.
void PrintStatusLine(const FileStatus& iFile, std::ostream& ioOut);
// A histogram of number differences by decade of relative size, one line a decade from the
// lowest that holds any to the highest ("  1e-9 to 1e-8     ####  12"); "" when it holds none.
std::string DecadeHistogram(const long (&iByDecade)[kexstats::kDecadeCount]);
// Where the run's number differences lie: their count, the histogram, and the labels with the
// largest, one line each (the file, then the difference as kexstats diff writes it). Nothing
// when the run has none.
void PrintRunNumbers(const RunNumbers& iNumbers, std::ostream& ioOut);

// Why iFile, with differences in a run looked at with a bound (see StatusOptions::bound), is not
// within it, as one line: the reason ("a type change", "a count change", "a string change",
// "a content change", "its own check", "a number beyond the bound", "no baseline",
// "unreadable"), then the difference that shows it (for numbers the largest beyond the bound);
// "" when every difference is a number within the bound.
std::string BeyondBoundReason(const FileStatus& iFile);

// The line with the counts of the run.
void PrintStatusCounts(const RunSummary& iRun, std::ostream& ioOut);
// The run's output directories, separated by spaces (raw).
std::string JoinedOutputDirectories(const RunSummary& iRun);
// The counts of the run by state: "3 match, 1 differ, 0 new, 0 stale, 0 unreadable", then
// those of the other states that the run has ("1 leftover").
std::string StateCounts(const RunSummary& iRun);

// The number as JSON with every digit that tells it apart (%.17g); null when not finite.
std::string JsonNumber(double iValue);

// The engine's result as a JSON object: counts by kind, both verdicts (iLibraryPassed: what
// the library's IsSameAs gave), and every difference kept with both sides, the label, the
// library's view and the number deltas.
void WriteDifferencesJson(const kexstats::DiffResult& iDiff, bool iLibraryPassed, std::ostream& ioOut);

// The whole run as one JSON object, written as the files come: WriteStatusJsonStart with the
// directories, the time and whether the run was whole, WriteStatusJsonFile for each file (its
// state, reason, paths, test and origin, the variant asked for and the one compared with,
// warnings, note, report lines and differences; iFirst for the first), then WriteStatusJsonEnd
// with the counts by state.
void WriteStatusJsonStart(const RunSummary& iRun, std::ostream& ioOut);
void WriteStatusJsonFile(const FileStatus& iFile, bool iFirst, std::ostream& ioOut);
void WriteStatusJsonEnd(const RunSummary& iRun, std::ostream& ioOut);

// The run as a JUnit XML document, gathered file by file (AddJunitCase) and then wrapped
// (JunitDocument): one test case per stats file of the run; a difference or a new file is a
// failure with the difference report as its text, an unreadable file or a conflict between
// shards an error, a stale baseline skipped (a failure when iStaleFails). A case's text also
// holds the note on the library's check and each difference let through, with the option or
// rule that did (in system-out for a match). Files outside the run (left over, not in this run,
// ignored) are no test case: they are listed, with the partial run, in the suite's system-out.
// Every byte from a file is escaped, so the document is plain ASCII.
struct JunitCases
{
  std::string cases;
  std::string outside; // escaped lines for the suite's system-out
};
void AddJunitCase(const FileStatus& iFile, bool iStaleFails, JunitCases& ioCases);
std::string JunitDocument(const RunSummary& iRun, const JunitCases& iCases, bool iStaleFails);
} // namespace kexstats_tool

#endif
