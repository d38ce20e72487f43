// The standard streams across the library's life: in a program without iostreams of its own,
// loading and unloading flush nothing, and a report line in between still reaches standard
// output, in order with the program's own output, and only when the program flushes; in a
// program whose std::cout buffers by itself, std::cout is still flushed at exit.
#include "scratch_dir.h"
#include "report_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if !defined(KEXSTATS_STREAM_HELPER) || !defined(KEXSTATS_STREAM_HELPER_UNSYNCED) || !defined(KEXSTATS_REPORT_MODULE)
#error "KEXSTATS_STREAM_HELPER, KEXSTATS_STREAM_HELPER_UNSYNCED and KEXSTATS_REPORT_MODULE must name the built programs"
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
    const char* helper;
    std::string arguments;
    std::string output;
  };
  const std::string line = ReportLines({CouldNotOpenText(missing)});
  // Without iostreams, the program's own text is still in its buffer when the marker is
  // written, so it comes after the marker, with the report line behind it.
  const Case cases[] = {
      {"load and unload", KEXSTATS_STREAM_HELPER, "load", "unloaded|before|"},
      {"load, a report line and unload", KEXSTATS_STREAM_HELPER, "report '" + missing + "'", "unloaded|before|" + line},
      {"std::cout out of step with C stdio", KEXSTATS_STREAM_HELPER_UNSYNCED, "'" + missing + "'",
       "before|" + line + "unloaded|"},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    bool exitedWithZero = false;
    const std::string output = StandardOutputOf(
        std::string("'") + row.helper + "' '" + KEXSTATS_REPORT_MODULE + "' " + row.arguments, exitedWithZero);
    EXPECT_TRUE(exitedWithZero);
    EXPECT_EQ(row.output, output);
  }
}
} // namespace
