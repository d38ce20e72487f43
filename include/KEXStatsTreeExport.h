// The one export macro of the library: every public class is marked with it whole, so that
// its members, vtable and type information cross the shared-library boundary. The library is
// built with hidden visibility for everything else.
#ifndef KEXStatsTreeExport_h
#define KEXStatsTreeExport_h

#define KEXSTATSTREE_EXPORT __attribute__((visibility("default")))
// On a member of an exported class that only the library itself calls: kept out of the
// exported symbols, so the interface stays exactly what the public members give.
#define KEXSTATSTREE_INTERNAL __attribute__((visibility("hidden")))

#endif
