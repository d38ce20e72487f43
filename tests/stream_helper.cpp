// A program without iostreams of its own (it includes no <iostream>), whose standard output is
// fully buffered: it prints a text with printf, loads the report module, optionally has it print
// a report line, unloads it and then writes a marker straight to the file descriptor. A flush of
// std::cout, which reaches the C stream, shows as the marker coming after the text.
// Usage: stream_helper MODULE load | MODULE report MISSING-FILE
#include "report_module_use.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const bool report = argc == 4 && std::strcmp(argv[2], "report") == 0;
  if (!report && !(argc == 3 && std::strcmp(argv[2], "load") == 0))
  {
    std::fprintf(stderr, "usage: stream_helper MODULE load | MODULE report MISSING-FILE\n");
    return 2;
  }
  std::printf("before|");
  void* module = LoadReportModule(argv[1]);
  if (!module || (report && !PrintCouldNotOpen(module, argv[3])) || !UnloadReportModule(module)) return 2;
  const char marker[] = "unloaded|";
  return ::write(STDOUT_FILENO, marker, sizeof marker - 1) == static_cast<ssize_t>(sizeof marker - 1) ? 0 : 2;
}
