// Read-only access to a statistics tree for the kexstats tool: loading a stats file through the
// library, and the children, type name and content text of any item.
#ifndef KEXSTATS_TOOL_TREE_ACCESS_H
#define KEXSTATS_TOOL_TREE_ACCESS_H

#include "KEXStatsTreeDataTree.h"

#include <functional>
#include <memory>
#include <string>

namespace kexstats
{
using TreePtr = std::unique_ptr<KEXStatsTreeDataTree>;

// Runs iAction with std::cout taken away, and returns the library's report lines that it
// printed there, each escaped (see EscapeForDisplay) and ended by a line feed; std::cout itself
// receives nothing.
std::string CaptureReportLines(const std::function<void()>& iAction);

// Reads the stats file at iPath with KEXStatsTreeDataTree::ReadFromFile. Null when the
// library cannot read it; the report lines that reading printed are in oReport, as
// CaptureReportLines gives them.
TreePtr LoadTree(const std::string& iPath, std::string& oReport);

// As LoadTree; on failure writes to std::cerr that command iCommand cannot read iPath (escaped)
// as a stats file, followed by the library's report lines.
TreePtr LoadTreeOrComplain(const std::string& iCommand, const std::string& iPath);

int ChildCount(KEXStatsTreeDataItem& iItem);
// The child at iPosition, 1 to ChildCount(iItem).
KEXStatsTreeDataItem& ChildAt(KEXStatsTreeDataItem& iItem, int iPosition);
std::string TypeNameOf(const KEXStatsTreeDataItem& iItem);
// The item's content text as it stands in a stats file: the string of an s or PickedObject
// item, the number text of a d item, the root's own content.
std::string ContentOf(KEXStatsTreeDataItem& iItem);
// True for items whose own comparison ignores their children (every item but the root).
bool IsTypedItem(const KEXStatsTreeDataItem& iItem);
} // namespace kexstats

#endif
