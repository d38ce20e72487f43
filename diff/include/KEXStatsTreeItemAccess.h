// Read-only access to any item of a statistics tree through the library's public interface:
// its children, type name and content text, and reading a stats file with its report lines.
#ifndef KEXSTATS_DIFF_ITEM_ACCESS_H
#define KEXSTATS_DIFF_ITEM_ACCESS_H

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataTree.h"

#include <functional>
#include <memory>
#include <string>

namespace kexstats
{
using TreePtr = std::unique_ptr<KEXStatsTreeDataTree>;

// Runs iAction with std::cout taken away, and returns the library's report lines that it
// printed there, each escaped (see EscapeForDisplay) and ended by a line feed; std::cout itself
// receives nothing. No other thread may write std::cout meanwhile.
std::string CaptureReportLines(const std::function<void()>& iAction);

// Reads the stats file at iPath with KEXStatsTreeDataTree::ReadFromFile. Null when the library
// cannot read it; the report lines that reading printed are in oReport, as CaptureReportLines
// gives them.
TreePtr LoadTree(const std::string& iPath, std::string& oReport);

int ChildCount(KEXStatsTreeDataItem& iItem);
// The child at iPosition, 1 to ChildCount(iItem).
KEXStatsTreeDataItem& ChildAt(KEXStatsTreeDataItem& iItem, int iPosition);
std::string TypeNameOf(const KEXStatsTreeDataItem& iItem);
// The item's content text as it stands in a stats file: the string of an s or PickedObject
// item, the number text of a d item, the root's own content.
std::string ContentOf(KEXStatsTreeDataItem& iItem);
} // namespace kexstats

#endif
