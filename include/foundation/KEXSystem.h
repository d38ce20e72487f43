// The foundation layer's environment lookup and path joining.
#ifndef KEXSystem_h
#define KEXSystem_h

#include "KEXStatsTreeExport.h"
#include "KEXUnicodeString.h"

// The value of the environment variable, or a null pointer when it is not set.
KEXSTATSTREE_EXPORT const char* KEXGetEnv(const char* iName);

// Joins the directory *ioDirectory and the file name *iFileName into *ioDirectory, with one
// '/' between them (none added when the directory already ends in '/'); an empty directory
// gives the file name unchanged. Returns 0 on success; non-zero for a null argument.
KEXSTATSTREE_EXPORT int KEXMakePath(KEXUnicodeString* ioDirectory, KEXUnicodeString* iFileName);

#endif
