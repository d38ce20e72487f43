// Printing a statistics tree for people (an indented outline) and for scripts (JSON).
#ifndef KEXSTATS_TOOL_OUTLINE_H
#define KEXSTATS_TOOL_OUTLINE_H

#include "KEXStatsTreeDataItem.h"

#include <ostream>
#include <string>
#include <vector>

namespace kexstats
{
// The path of child iPosition of the item at iParentPath: "/" for the root, then "/2", "/2/1".
std::string ChildPath(const std::string& iParentPath, int iPosition);

// The path that show prints for the item at iPositions (the positions from the root, counted
// from 1; empty for the root): "/" or "/2/1" as ChildPath forms it, up to 16 levels deep. A
// deeper path keeps its first 8 and last 8 positions around the number of those left out:
// "/1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2", so that its length is bounded.
std::string ShownPath(const std::vector<int>& iPositions);

// The item's type name as the outline and the difference report show it (see EscapeForDisplay).
std::string DisplayTypeName(const KEXStatsTreeDataItem& iItem);

// The item's content as the outline and the difference report show it: the number text of a
// d item as it is, every other content quoted and escaped (see QuoteForDisplay).
std::string DisplayContent(KEXStatsTreeDataItem& iItem);

// One line per item, in file order, indented by two spaces a level up to 16 levels:
// "<path> <type name> <content>" with the path of ShownPath.
void PrintOutline(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut);

// The tree as one JSON object per item with "path" (of ShownPath), "type", "value" and
// "children", indented as the outline; a d item's "value" is a JSON number when finite (null
// otherwise) and its exact number text is in "text".
void PrintJson(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut);
} // namespace kexstats

#endif
