// The tool's escaping of text from files, paths and arguments is the companions' shared one.
#ifndef KEXSTATS_TOOL_TEXT_ESCAPE_H
#define KEXSTATS_TOOL_TEXT_ESCAPE_H

#include "KEXStatsTreeTextEscape.h"

#endif
