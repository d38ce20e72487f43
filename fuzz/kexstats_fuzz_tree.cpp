// Fuzz target: arbitrary bytes read as a stats file, with the exact report lines or a tree that
// survives the write, read and write round trip (see KEXStatsTreeCheckTreeRoundTrip).
#include "KEXStatsTreeFuzzChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize)
{
  static const ScratchDir scratch(KEXStatsTreeFuzzScratchParent());
  const std::string bytes(reinterpret_cast<const char*>(iData), iSize);
  const std::string difference = KEXStatsTreeCheckTreeRoundTrip(bytes, scratch);
  if (!difference.empty())
  {
    std::fprintf(stderr, "stats file check failed: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
