// The options that the commands about a whole run share: the two directories, parallel jobs
// and the number of differences kept per file.
#ifndef KEXSTATS_TOOL_RUN_OPTIONS_H
#define KEXSTATS_TOOL_RUN_OPTIONS_H

#include "CommandLine.h"
#include "RunStatus.h"

#include <vector>

namespace kexstats
{
// --output-dir DIR, --baseline-dir DIR, -j N (--jobs N) and --max N.
const std::vector<KnownOption>& RunDirectoryOptions();

// The options given (jobs: the number of cores when not), the directories not given taken
// from the library's variables (see FillDirectoriesFromEnvironment). Throws UsageError for a
// positional argument, a bad number or a directory that is known neither way.
StatusOptions RunOptionsFrom(const ParsedArguments& iParsed);
} // namespace kexstats

#endif
