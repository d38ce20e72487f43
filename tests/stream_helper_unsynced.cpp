// A program with iostreams of its own that turns off std::cout's synchronisation with C stdio,
// so that std::cout buffers its text itself: it writes to std::cout, loads the report module,
// has it print a report line, unloads it, writes again and exits without flushing. Whatever
// the library does with the standard streams, std::cout must still be flushed at exit.
// Usage: stream_helper_unsynced MODULE MISSING-FILE
#include "report_module_use.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: stream_helper_unsynced MODULE MISSING-FILE\n");
    return 2;
  }
  std::ios_base::sync_with_stdio(false);
  std::cout << "before|";
  void* module = LoadReportModule(argv[1]);
  if (!module || !PrintCouldNotOpen(module, argv[2]) || !UnloadReportModule(module)) return 2;
  std::cout << "unloaded|";
  return 0;
}
