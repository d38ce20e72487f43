// The tool's escaping of text from files, paths and arguments is the companions' shared one,
// plus the one composition of it that the JUnit report and the HTML page both use.
#ifndef KEXSTATS_TOOL_TEXT_ESCAPE_H
#define KEXSTATS_TOOL_TEXT_ESCAPE_H

#include "KEXStatsTreeTextEscape.h"

#include <string>

namespace kexstats
{
// Raw bytes from a file, a path or an argument as text in XML and HTML: escaped for display,
// then for markup, so that they are printable ASCII with no markup.
inline std::string MarkupText(const std::string& iRaw) { return MarkupFromDisplayText(EscapeForDisplay(iRaw)); }
} // namespace kexstats

#endif
