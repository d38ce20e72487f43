// The block pool behind the typed items' operator new and delete: blocks of one size carved
// from 16 KiB chunks of 1 MiB slabs mapped from the system; freed blocks are reused, and empty
// chunks serve any block size again.
#ifndef KEXStatsTreeItemPool_h
#define KEXStatsTreeItemPool_h

#include <cstddef>
#include <new>

namespace KEXStatsTreeItemPool
{
// Each thread carves blocks of each size from a chunk of its own without a lock, and takes the
// blocks freed into that chunk back before it carves further. A block may be freed on any
// thread: a thread that has made blocks holds back up to 64 it freed into one chunk of each
// size and hands them back together, with one atomic operation on the chunk, when it frees
// into another chunk of that size, when it has 64, when it needs blocks of that chunk again
// and when it ends; any other thread hands each block back at once. A thread finds what it
// keeps by its thread pointer, with no call into the dynamic linker.
//
// What the pool holds, for each block size: the live blocks; the blocks threads hold back;
// the chunk each thread is carving; and chunks that no thread carves, each either at least
// three quarters live or reusable (a quarter or more of its blocks free), a thread that needs a
// chunk taking a reusable one before it takes a fresh one. A chunk goes back to its slab as
// soon as its last block is freed, ready for blocks of any size. So a live item keeps at most
// its own chunk (16 KiB) from going back, and never keeps the free blocks of that chunk from
// serving the next items of its size, on any thread. When a thread ends, its chunks become
// reusable like the others; items made after that (by its last thread-exit destructors) get
// plain heap blocks. Slabs stay mapped, as freed heap memory stays with a process: the pool
// never holds more slabs than its busiest moment needed, and items made again later cost no
// new pages.
//
// Under AddressSanitizer and valgrind's memcheck every block is a heap block of its own, so
// that they see each misuse.

// One block of iBlockSize bytes (a multiple of 8 of at most 128), aligned to 8. When the
// system gives no slab, a plain heap block (which Owns does not claim); throws std::bad_alloc
// when that fails too.
void* Allocate(std::size_t iBlockSize);

// Whether iBlock lies in a slab of the pool, so that it came from Allocate; a test of the
// address against the pool's registry of slabs, which never reads the block (null gives false).
bool Owns(const void* iBlock) noexcept;

// Gives back a block that Allocate returned and Owns claims, on any thread.
void Free(void* iBlock) noexcept;

// What the pool holds right now, once the calling thread has handed back the blocks it held
// back (other threads may still hold some); for tests and measurements.
struct Holdings
{
  std::size_t slabs;           // mapped
  std::size_t chunks;          // taken from the slabs: carved, reusable or holding live blocks
  std::size_t reusableChunks;  // of those, waiting to be taken again
};
Holdings Held() noexcept;

// The allocation functions of the typed items that involve the pool (the public header
// declares them; the other standard forms are inline there). A block of the class's own size
// comes from the pool; every block the pool does not own, whatever made it, goes to the
// matching global deallocation. A delete needs no size: the pool knows its block's from the
// chunk, and the global deallocation does not need one.
inline void* AllocateFor(std::size_t iSize, std::size_t iClassSize)
{
  return iSize == iClassSize ? Allocate(iSize) : ::operator new(iSize);
}

inline void* AllocateFor(std::size_t iSize, std::size_t iClassSize, const std::nothrow_t& iNothrow) noexcept
{
  if (iSize != iClassSize) return ::operator new(iSize, iNothrow);
  try
  {
    return Allocate(iSize);
  }
  catch (const std::bad_alloc&)
  {
    return nullptr;
  }
}

inline void FreeAny(void* iBlock) noexcept
{
  if (Owns(iBlock))
    Free(iBlock);
  else
    ::operator delete(iBlock);
}

inline void FreeAny(void* iBlock, const std::nothrow_t& iNothrow) noexcept
{
  if (Owns(iBlock))
    Free(iBlock);
  else
    ::operator delete(iBlock, iNothrow);
}
} // namespace KEXStatsTreeItemPool

// The out-of-line allocation functions that KEXSTATSTREE_ITEM_ALLOCATION declares in an item
// class.
#define KEXSTATSTREE_DEFINE_POOLED_ALLOCATION(Class)                                                   \
  static_assert(sizeof(Class) % 8 == 0 && sizeof(Class) <= 128, "the pool's block sizes");            \
  void* Class::operator new(std::size_t iSize) { return KEXStatsTreeItemPool::AllocateFor(iSize, sizeof(Class)); } \
  void* Class::operator new(std::size_t iSize, const std::nothrow_t& iNothrow) noexcept               \
  {                                                                                                    \
    return KEXStatsTreeItemPool::AllocateFor(iSize, sizeof(Class), iNothrow);                          \
  }                                                                                                    \
  void Class::operator delete(void* iBlock, std::size_t) noexcept { KEXStatsTreeItemPool::FreeAny(iBlock); } \
  void Class::operator delete(void* iBlock, const std::nothrow_t& iNothrow) noexcept                  \
  {                                                                                                    \
    KEXStatsTreeItemPool::FreeAny(iBlock, iNothrow);                                                   \
  }

#endif
