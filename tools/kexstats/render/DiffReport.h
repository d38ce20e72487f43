// The difference report of "kexstats diff": the engine's differences one line each, with
// their labelled paths, both types and values, and a summary line with the counts.
#ifndef KEXSTATS_TOOL_DIFF_REPORT_H
#define KEXSTATS_TOOL_DIFF_REPORT_H

#include "KEXStatsTreeDiff.h"

#include <ostream>

namespace kexstats_tool
{
// The counts of the kinds found (not let through), e.g. "1 type, 2 number"; "" for none.
std::string DifferenceCounts(const kexstats::DiffResult& iResult);

// Prints a line for every difference of iResult that is not let through, in tree order, then
// how many were not kept (when DiffOptions::maxDifferences capped them), then each kept one
// that was let through with the option or rule that did, then the summary.
void PrintDiffReport(const kexstats::DiffResult& iResult, std::ostream& ioOut);
} // namespace kexstats_tool

#endif
