// The one export macro of the library: every public class is marked with it whole, so that
// its members, vtable and type information cross the shared-library boundary.
#ifndef KEXStatsTreeExport_h
#define KEXStatsTreeExport_h

#if defined(_WIN32)
#  if defined(KEXStatsTreeUtilities_EXPORTS)
#    define KEXSTATSTREE_EXPORT __declspec(dllexport)
#  else
#    define KEXSTATSTREE_EXPORT __declspec(dllimport)
#  endif
#else
#  define KEXSTATSTREE_EXPORT __attribute__((visibility("default")))
#endif

#endif
