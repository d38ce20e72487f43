// Memory taken straight from the system and given back to it, for the library's own use (the
// item pool's slabs and its registry of them): the one place where the library maps memory.
#ifndef KEXStatsTreeSystemMemory_h
#define KEXStatsTreeSystemMemory_h

#include <cstddef>

namespace KEXStatsTreeSystemMemory
{
// iBytes of zeroed, readable and writable memory whose address is a multiple of iAlignment
// (both powers of two and multiples of the page size), or null when the system gives none.
// A page takes physical memory only when it is first touched.
void* Map(std::size_t iBytes, std::size_t iAlignment) noexcept;

// Gives memory that Map returned back to the system, whole: its pages and its addresses.
void Unmap(void* iMemory, std::size_t iBytes) noexcept;
} // namespace KEXStatsTreeSystemMemory

#endif
