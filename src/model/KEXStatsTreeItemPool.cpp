// The typed items' block pool: per-thread carving of aligned chunks, counted release.
#include "KEXStatsTreeItemPool.h"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__has_include)
#  if __has_include(<valgrind/memcheck.h>)
#    include <valgrind/memcheck.h>
#    define KEXSTATS_POOL_ASKS_VALGRIND 1
#  endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_HWADDRESS__)
#  define KEXSTATS_POOL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer) || __has_feature(memory_sanitizer)
#    define KEXSTATS_POOL_UNDER_SANITIZER 1
#  endif
#endif

namespace
{
// Chunks are aligned to their size, so a block finds its chunk by masking its address.
constexpr std::size_t kChunkBytes = 16384;
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kLargestBlock = 128;

struct ChunkHeader
{
  // Blocks handed out and not yet given back, plus the ones not yet carved and one for the
  // carving thread while it carves: the chunk goes when this reaches 0.
  std::atomic<std::size_t> outstanding;
};
static_assert(sizeof(ChunkHeader) <= kHeaderBytes, "the header fits before the first block");

// The part of the current chunk that a thread has not carved yet; both null before the first.
struct Cursor
{
  char* next;
  char* end;
};

thread_local Cursor tCursors[kLargestBlock / 8 + 1];
// Set once the thread's cursors have been retired at its end: a chunk begun after that (an
// item made by a later thread-exit destructor) stays until the process ends.
thread_local bool tCursorsRetired;

#if defined(KEXSTATS_POOL_ASKS_VALGRIND) && !defined(KEXSTATS_POOL_UNDER_SANITIZER)
// Whether valgrind's memcheck watches the process: 0 not asked yet, 1 no, 2 yes. Only memcheck
// answers a request for validity bits, so the other tools (callgrind among them) measure the
// pool as it runs natively.
std::atomic<int> gUnderMemcheck{0};

bool UnderMemcheck()
{
  int known = gUnderMemcheck.load(std::memory_order_relaxed);
  if (known == 0)
  {
    const char probe = 0;
    char bits = 0;
    const bool memcheck = RUNNING_ON_VALGRIND != 0 && VALGRIND_GET_VBITS(&probe, &bits, 1) == 1;
    known = memcheck ? 2 : 1;
    gUnderMemcheck.store(known, std::memory_order_relaxed);
  }
  return known == 2;
}
#endif

bool PoolBypassed()
{
#if defined(KEXSTATS_POOL_UNDER_SANITIZER)
  return true;
#elif defined(KEXSTATS_POOL_ASKS_VALGRIND)
  return UnderMemcheck();
#else
  return false;
#endif
}

ChunkHeader* ChunkOf(const void* iInside)
{
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(iInside) & ~(std::uintptr_t(kChunkBytes) - 1));
}

void Release(ChunkHeader* ioChunk, std::size_t iCount) noexcept
{
  if (ioChunk->outstanding.fetch_sub(iCount, std::memory_order_acq_rel) != iCount) return;
  ioChunk->~ChunkHeader();
  ::operator delete(static_cast<void*>(ioChunk), std::align_val_t(kChunkBytes));
}

// Gives up the rest of the cursor's chunk: its uncarved blocks and the carving hold.
void Retire(Cursor& ioCursor, std::size_t iBlockSize) noexcept
{
  if (!ioCursor.end) return;
  const std::size_t uncarved = static_cast<std::size_t>(ioCursor.end - ioCursor.next) / iBlockSize;
  Release(ChunkOf(ioCursor.end - 1), uncarved + 1);
  ioCursor = Cursor{nullptr, nullptr};
}

struct ThreadRetirer
{
  ~ThreadRetirer()
  {
    for (std::size_t index = 1; index < sizeof(tCursors) / sizeof(tCursors[0]); ++index) Retire(tCursors[index], index * 8);
    tCursorsRetired = true;
  }
};

void Refill(Cursor& ioCursor, std::size_t iBlockSize)
{
  // The new chunk comes first, so that a failure leaves the cursor as it was.
  char* chunk = static_cast<char*>(::operator new(kChunkBytes, std::align_val_t(kChunkBytes)));
  const std::size_t blocks = (kChunkBytes - kHeaderBytes) / iBlockSize;
  new (chunk) ChunkHeader{{blocks + 1}};
  Retire(ioCursor, iBlockSize);
  ioCursor.next = chunk + kHeaderBytes;
  ioCursor.end = ioCursor.next + blocks * iBlockSize;
  if (!tCursorsRetired)
  {
    // Constructed on the thread's first chunk, destroyed when the thread ends.
    static thread_local ThreadRetirer retirer;
    static_cast<void>(retirer);
  }
}
} // namespace

void* KEXStatsTreeItemPool::Allocate(std::size_t iBlockSize)
{
  if (PoolBypassed()) return ::operator new(iBlockSize);
  Cursor& cursor = tCursors[iBlockSize / 8];
  if (cursor.next == cursor.end) Refill(cursor, iBlockSize);
  void* block = cursor.next;
  cursor.next += iBlockSize;
  return block;
}

void KEXStatsTreeItemPool::Free(void* iBlock) noexcept
{
  if (!iBlock) return;
  if (PoolBypassed())
    ::operator delete(iBlock);
  else
    Release(ChunkOf(iBlock), 1);
}
