// Fuzz target: arbitrary bytes given to the decoder of the status workers' wire, which must
// refuse them with a clear error or decode a record that encodes back to itself (see
// CheckWireRecord).
#include "StatusWireCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize)
{
  const std::string failure = kexstats_tool::CheckWireRecord(std::string(reinterpret_cast<const char*>(iData), iSize));
  if (!failure.empty())
  {
    std::fprintf(stderr, "wire check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
