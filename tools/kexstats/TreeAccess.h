// Loading stats files for the kexstats tool, with a complaint when one cannot be read, and the
// check of a file that is to become a baseline; the item access itself is the companions'
// shared one.
#ifndef KEXSTATS_TOOL_TREE_ACCESS_H
#define KEXSTATS_TOOL_TREE_ACCESS_H

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeItemAccess.h"

#include <string>
#include <vector>

namespace kexstats
{
// As LoadTree; on failure writes to std::cerr that command iCommand cannot read iPath as a
// stats file, followed by the library's report lines and their cause (see UnreadableCause).
TreePtr LoadTreeOrComplain(const std::string& iCommand, const std::string& iPath);

// Says on std::cerr why the file at iPath did not read (see UnreadableCause), if a cause is
// found; iReport holds the report lines of the failed read (as LoadTree gives them).
void ExplainUnreadable(const std::string& iCommand, const std::string& iPath, const std::string& iReport);

// Why a file of bytes iBytes did not read, given the library's report lines iReport: CRLF line
// ends with their fix, or an unknown type with the option that loads its factory; "" when
// neither. Worded to follow the file's name; ends in a line feed.
std::string UnreadableCause(const std::string& iBytes, const std::string& iReport);

// True, after saying so on std::cerr, when iCurrent and iBaseline are the same file (the same
// path, a link, or another name of it): comparing a file with itself proves nothing.
bool RefuseSameFile(const std::string& iCommand, const std::string& iCurrent, const std::string& iBaseline);

// Warns on std::cerr when the baseline at iPath, already read as iTree, is not complete (cut
// short, CRLF line ends, edited by hand; see IncompleteCause).
void WarnIfIncomplete(const std::string& iCommand, const std::string& iPath, KEXStatsTreeDataTree& iTree);

// The check of a file that is to become a baseline (CheckBaselineCandidate), which sets
// ioRefused to whether it refused the file, so that a refusal can be told from a failed read
// or write of the promotion.
PromotionCheck CandidateCheck(bool& ioRefused);
} // namespace kexstats

#endif
