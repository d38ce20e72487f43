// Read-only access to any item of a statistics tree through the library's public interface:
// its children, type name and content text, and reading a stats file with its report lines.
#ifndef KEXSTATS_DIFF_ITEM_ACCESS_H
#define KEXSTATS_DIFF_ITEM_ACCESS_H

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataTree.h"

#include <memory>
#include <string>

namespace kexstats
{
using TreePtr = std::unique_ptr<KEXStatsTreeDataTree>;

// Reads the stats file at iPath with KEXStatsTreeDataTree::ReadFromFile. Null when the library
// cannot read it; the report lines it printed are then in oReport. While it runs, std::cout
// is redirected into a buffer, so no other thread may write std::cout meanwhile; nothing
// reaches the real std::cout.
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
