// Aligned anonymous mappings: a mapping one alignment larger, trimmed to the aligned part.
#include "KEXStatsTreeSystemMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace
{
// Every mapping starts on a page, and no system has pages smaller than this.
constexpr std::size_t kSmallestPage = 4096;
} // namespace

void* KEXStatsTreeSystemMemory::Map(std::size_t iBytes, std::size_t iAlignment) noexcept
{
  const std::size_t spare = iAlignment > kSmallestPage ? iAlignment : 0;
  void* mapped = ::mmap(nullptr, iBytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = spare ? (start + iAlignment - 1) & ~(std::uintptr_t(iAlignment) - 1) : start;
  // The parts before and after the aligned range go back at once: no page of them was touched.
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::size_t after = start + iBytes + spare - (aligned + iBytes);
  if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + iBytes), after);
  return reinterpret_cast<void*>(aligned);
}

void KEXStatsTreeSystemMemory::Unmap(void* iMemory, std::size_t iBytes) noexcept
{
  if (iMemory) ::munmap(iMemory, iBytes);
}
