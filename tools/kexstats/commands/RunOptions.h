// What the commands about a whole run share: their options (the two directories, parallel jobs
// and the number of differences kept per file), their complaints and the writing of a report.
#ifndef KEXSTATS_TOOL_RUN_OPTIONS_H
#define KEXSTATS_TOOL_RUN_OPTIONS_H

#include "CommandLine.h"
#include "RunStatus.h"

#include <string>
#include <vector>

namespace kexstats_tool
{
// --output-dir DIR, --baseline-dir DIR, -j N (--jobs N) and --max N.
const std::vector<KnownOption>& RunDirectoryOptions();

// The options given (jobs: the number of cores when not), the directories resolved by the
// workflow (see ResolveDirectories). Throws UsageError for a positional argument, a bad number
// or a directory that is known neither way.
StatusOptions RunOptionsFrom(const ParsedArguments& iParsed);

// Replaces the file at iPath with iBytes whole, atomically, as a baseline is replaced (see
// ReplaceFile), without a check of the bytes. "" on success, else what failed (raw).
std::string WriteReportFile(const std::string& iPath, const std::string& iBytes);
} // namespace kexstats_tool

#endif
