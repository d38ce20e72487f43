// Fuzz target: arbitrary bytes read field by field, and the fields written and read back (see
// KEXStatsTreeCheckFieldReader); the first byte picks type-name or content reads.
#include "KEXStatsTreeFuzzChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize)
{
  static const ScratchDir scratch(KEXStatsTreeFuzzScratchParent());
  const std::string input(reinterpret_cast<const char*>(iData), iSize);
  const std::string difference = KEXStatsTreeCheckFieldReader(input, scratch);
  if (!difference.empty())
  {
    std::fprintf(stderr, "field reader check failed: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
