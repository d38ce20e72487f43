// How the commands read stats files: with the workflow's reading, saying on std::cerr why a
// file cannot be read or is not complete, and refusing to compare a file with itself.
#ifndef KEXSTATS_TOOL_FILE_READING_H
#define KEXSTATS_TOOL_FILE_READING_H

#include "KEXStatsTreeOutcome.h"
#include "KEXStatsTreeStatsFile.h"

#include <string>

namespace kexstats_tool
{
// Reads the stats file at iPath (see ReadStatsFile); on failure says on std::cerr that command
// iCommand cannot read it, with the library's report lines and their cause (see
// UnreadableCause), and returns false.
bool ReadOrComplain(const std::string& iCommand, const std::string& iPath, kexstats::workflow::StatsFile& oFile);

// Says on std::cerr why a file did not read (see UnreadableCause), if a cause is found.
void ExplainUnreadable(const std::string& iCommand, const kexstats::workflow::Outcome& iRead,
                       const kexstats::workflow::StatsFile& iFile);

// True, after saying so on std::cerr, when iCurrent and iBaseline are the same file (the same
// path, a link, or another name of it): comparing a file with itself proves nothing.
bool RefuseSameFile(const std::string& iCommand, const std::string& iCurrent, const std::string& iBaseline);

// Warns on std::cerr when the baseline iFile is not complete (see CheckComplete).
void WarnIfIncomplete(const std::string& iCommand, const kexstats::workflow::StatsFile& iFile);

// One line on std::cerr for each line of iLines (raw): "kexstats COMMAND: " and the line escaped.
void Complain(const std::string& iCommand, const std::string& iLines);
} // namespace kexstats_tool

#endif
