// The block pool behind the typed items' operator new and delete: blocks of one size carved
// from 16 KiB chunks, each chunk freed when its last block is given back.
#ifndef KEXStatsTreeItemPool_h
#define KEXStatsTreeItemPool_h

#include <cstddef>

namespace KEXStatsTreeItemPool
{
// Each thread carves blocks from a chunk of its own, without locks; a block may be given back
// on any thread. A chunk goes back to the heap when all its blocks have been handed out and
// given back, so what the pool keeps after the items are gone is the chunk each thread is
// still carving, one per block size, released when the thread ends. Under AddressSanitizer
// and valgrind's memcheck every block is a heap block of its own, so that they see each misuse.

// One block of iBlockSize bytes (a multiple of 8 of at most 128). Throws std::bad_alloc
// when no chunk can be had.
void* Allocate(std::size_t iBlockSize);

// Gives back a block that Allocate returned (null does nothing), on any thread.
void Free(void* iBlock) noexcept;
} // namespace KEXStatsTreeItemPool

// The class-specific operator new and delete of an item class. A program's class derived
// from it with another size gets plain heap blocks.
#define KEXSTATSTREE_DEFINE_POOLED_ALLOCATION(Class)                                                          \
  void* Class::operator new(std::size_t iSize)                                                                \
  {                                                                                                           \
    static_assert(sizeof(Class) % 8 == 0 && sizeof(Class) <= 128, "the pool's block sizes");                 \
    return iSize == sizeof(Class) ? KEXStatsTreeItemPool::Allocate(iSize) : ::operator new(iSize);            \
  }                                                                                                           \
  void Class::operator delete(void* iBlock, std::size_t iSize) noexcept                                       \
  {                                                                                                           \
    if (iSize == sizeof(Class))                                                                               \
      KEXStatsTreeItemPool::Free(iBlock);                                                                     \
    else                                                                                                      \
      ::operator delete(iBlock);                                                                              \
  }

#endif
