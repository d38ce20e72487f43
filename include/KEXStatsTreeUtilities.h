// The whole public interface of the KEXStatsTreeUtilities library, and its marker function.
// Report lines go to std::cout, each in one write under a lock of the library's, so that the
// lines of threads arrive whole also after std::ios_base::sync_with_stdio(false); the
// program's own insertions into std::cout take no lock of the library's.
#ifndef KEXStatsTreeUtilities_h
#define KEXStatsTreeUtilities_h

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeDataTree.h"
#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreeExport.h"
#include "KEXStatsTreeReadableFile.h"
#include "KEXStatsTreeUtils.h"
#include "KEXStatsTreeWritableFile.h"

// Marks the library as loaded; returns 1.
extern "C" KEXSTATSTREE_EXPORT int HALVORN_INTERNAL_KEXStatsTreeUtilities(void);

#endif
