// How the stream helper programs load the report module, have it print a report line and
// unload it; each step says on standard error why it failed. Needs no iostreams.
#ifndef KEXSTATS_TESTS_REPORT_MODULE_USE_H
#define KEXSTATS_TESTS_REPORT_MODULE_USE_H

#include <dlfcn.h>

#include <cstdio>

// The loaded module, or null.
inline void* LoadReportModule(const char* iPath)
{
  void* module = ::dlopen(iPath, RTLD_NOW | RTLD_LOCAL);
  if (!module) std::fprintf(stderr, "cannot load %s: %s\n", iPath, ::dlerror());
  return module;
}

// Whether the module read the missing file iMissing as it should, printing its report line.
inline bool PrintCouldNotOpen(void* iModule, const char* iMissing)
{
  using Print = int (*)(const char*);
  auto print = reinterpret_cast<Print>(::dlsym(iModule, "KexstatsPrintCouldNotOpen"));
  if (print && print(iMissing) == 1) return true;
  std::fprintf(stderr, "the module did not report the missing file\n");
  return false;
}

inline bool UnloadReportModule(void* iModule)
{
  if (::dlclose(iModule) == 0) return true;
  std::fprintf(stderr, "cannot unload the module: %s\n", ::dlerror());
  return false;
}

#endif
