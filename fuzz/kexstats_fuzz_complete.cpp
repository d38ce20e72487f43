// Fuzz target: arbitrary bytes given to the complete-file check, which must judge them as
// writing their whole tree with the library and comparing would (see CheckCompleteFileVerdict).
#include "KEXStatsTreeCompleteFileCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize)
{
  const std::string failure =
    kexstats::workflow::CheckCompleteFileVerdict(std::string(reinterpret_cast<const char*>(iData), iSize));
  if (!failure.empty())
  {
    std::fprintf(stderr, "complete-file check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
