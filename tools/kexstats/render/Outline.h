// Printing a statistics tree for people (an indented outline) and for scripts (JSON).
#ifndef KEXSTATS_TOOL_OUTLINE_H
#define KEXSTATS_TOOL_OUTLINE_H

#include "KEXStatsTreeDataItem.h"

#include <ostream>
#include <string>
#include <vector>

namespace kexstats_tool
{
// The path of the item at iPositions (the positions from the root, counted from 1; empty for
// the root): "/" for the root, then "/2", "/2/1".
std::string FullPath(const std::vector<int>& iPositions);

// One line per item, in file order, indented by two spaces a level up to 16 levels:
// "<path> <type name> <content>". The path is the FullPath up to 16 levels deep; a deeper path
// keeps its first 8 and last 8 positions around the number of those left out:
// "/1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2", so that its length is bounded. The type
// name is escaped (see EscapeForDisplay); the content is a d item's number text as it is, every
// other content quoted and escaped (see QuoteForDisplay).
void PrintOutline(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut);

// The tree as one JSON object per item with "path" (as the outline's), "type", "value" and
// "children", indented as the outline; a d item's "value" is a JSON number when finite (null
// otherwise) and its exact number text is in "text".
void PrintJson(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut);
} // namespace kexstats_tool

#endif
