// Fuzz target: arbitrary bytes given to the rules file's parser, which must name every mistake
// with its place or give rules that write back to themselves (see KEXStatsTreeCheckRulesText).
#include "KEXStatsTreeRulesCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize)
{
  const std::string failure = KEXStatsTreeCheckRulesText(std::string(reinterpret_cast<const char*>(iData), iSize));
  if (!failure.empty())
  {
    std::fprintf(stderr, "rules check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
