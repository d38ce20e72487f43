// The whole public interface of the KEXStatsTreeUtilities library, and its marker function.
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
