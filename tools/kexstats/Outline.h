// Printing a statistics tree for people (an indented outline) and for scripts (JSON).
#ifndef KEXSTATS_TOOL_OUTLINE_H
#define KEXSTATS_TOOL_OUTLINE_H

#include "KEXStatsTreeDataItem.h"

#include <ostream>
#include <string>

namespace kexstats
{
// The path of child iPosition of the item at iParentPath: "/" for the root, then "/2", "/2/1".
std::string ChildPath(const std::string& iParentPath, int iPosition);

// The item's type name as the outline and the difference report show it (see EscapeForDisplay).
std::string DisplayTypeName(const KEXStatsTreeDataItem& iItem);

// The item's content as the outline and the difference report show it: the number text of a
// d item as it is, every other content quoted and escaped (see QuoteForDisplay).
std::string DisplayContent(KEXStatsTreeDataItem& iItem);

// One line per item, in file order, indented by two spaces a level:
// "<path> <type name> <content>".
void PrintOutline(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut);

// The tree as one JSON object per item with "path", "type", "value" and "children"; a d item's
// "value" is a JSON number when finite (null otherwise) and its exact number text is in "text".
void PrintJson(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut);
} // namespace kexstats

#endif
