// The standard streams across the library's life in a program without iostreams of its own:
// loading and unloading flush nothing, and a report line in between still reaches standard
// output, in order with the program's own output, and only when the program flushes.
#include "stats_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if !defined(KEXSTATS_STREAM_HELPER) || !defined(KEXSTATS_REPORT_MODULE)
#error "KEXSTATS_STREAM_HELPER and KEXSTATS_REPORT_MODULE must name the built helper and module"
#endif

namespace
{
// Everything the command writes on standard output, and whether it exited with 0.
std::string StandardOutputOf(const std::string& iCommand, bool& oExitedWithZero)
{
  std::string output;
  FILE* pipe = ::popen(iCommand.c_str(), "r");
  oExitedWithZero = false;
  if (!pipe) return output;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
  oExitedWithZero = ::pclose(pipe) == 0;
  return output;
}

TEST(StreamLifetimeTest, LoadReportAndUnloadFlushNothingAndTheLineArrives)
{
  ScratchDir scratch;
  const std::string missing = scratch.File("missing.stats");
  struct Case
  {
    const char* description;
    std::string arguments;
    // The program's own text is still in its buffer when the marker is written, so it comes
    // after the marker, with the report line behind it.
    std::string output;
  };
  const Case cases[] = {
      {"load and unload", "load", "unloaded|before|"},
      {"load, a report line and unload", "report '" + missing + "'",
       "unloaded|before|" + ReportLines({"Could not open file: " + missing})},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    bool exitedWithZero = false;
    const std::string output = StandardOutputOf(
        std::string("'") + KEXSTATS_STREAM_HELPER + "' '" + KEXSTATS_REPORT_MODULE + "' " + row.arguments, exitedWithZero);
    EXPECT_TRUE(exitedWithZero);
    EXPECT_EQ(row.output, output);
  }
}
} // namespace
