// Loading stats files for the kexstats tool, with a complaint when one cannot be read; the
// item access itself is the companions' shared one.
#ifndef KEXSTATS_TOOL_TREE_ACCESS_H
#define KEXSTATS_TOOL_TREE_ACCESS_H

#include "KEXStatsTreeItemAccess.h"

#include <string>

namespace kexstats
{
// As LoadTree; on failure writes to std::cerr that command iCommand cannot read iPath (escaped)
// as a stats file, followed by the library's report lines.
TreePtr LoadTreeOrComplain(const std::string& iCommand, const std::string& iPath);
} // namespace kexstats

#endif
