// The typed items' block pool: per-thread carving and reuse, frees on any thread by one atomic
// operation on the block's chunk, and the chunks and slabs handed back as they empty.
#include "KEXStatsTreeItemPool.h"

#include "KEXStatsTreeSystemMemory.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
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
constexpr std::size_t kSlabBytes = std::size_t(1) << 20;
constexpr unsigned kChunkShift = 14;
constexpr std::size_t kChunkBytes = std::size_t(1) << kChunkShift;
// Chunk 0 of every slab holds the headers of all of them.
constexpr std::size_t kChunksPerSlab = kSlabBytes / kChunkBytes;
constexpr std::size_t kLargestBlock = 128;
constexpr std::size_t kLanes = kLargestBlock / 8 + 1;

// ---- a chunk's word: its list of freed blocks, their number and the chunk's state ----

// Who may do what with a chunk. Frees move a chunk that nobody carves along the states, in the
// same atomic operation that adds the block, so that exactly one thread acts on each change.
enum ChunkState : std::uint64_t
{
  kCarving,   // a thread carves from it and takes the blocks freed into it; in no list
  kFull,      // nobody carves from it and under a quarter of its blocks are free; in no list
  kPromoting, // a freeing thread is putting it in the reusable list
  kReusable,  // in the reusable list of its block size, for a thread that needs a chunk
  kReleasing, // every block is free: the thread that saw it so gives it back to its slab
};

// Bits 0-15: 1 + the first freed block's offset in the chunk in units of 8 bytes (0: none);
// bits 16-31: the number of blocks in the list; bits 32 and up: the state.
constexpr std::uint64_t Word(std::uint64_t iHead, std::uint64_t iCount, ChunkState iState)
{
  return iHead | iCount << 16 | static_cast<std::uint64_t>(iState) << 32;
}
constexpr std::uint64_t HeadOf(std::uint64_t iWord) { return iWord & 0xffff; }
constexpr std::uint64_t CountOf(std::uint64_t iWord) { return (iWord >> 16) & 0xffff; }
constexpr ChunkState StateOf(std::uint64_t iWord) { return static_cast<ChunkState>(iWord >> 32); }
static_assert(kChunkBytes / 8 < 0xffff, "block offsets and counts fit their bits");

struct alignas(64) Chunk
{
  std::atomic<std::uint64_t> word;
  // Set when the chunk is taken from its slab.
  std::uint32_t blockSize;
  std::uint32_t capacity;
  // Free blocks from which a chunk that nobody carves is reusable.
  std::uint32_t reusableAt;
  // Blocks at the end never carved; set when the carving thread lets the chunk go, before the
  // change of state that others act on.
  std::uint32_t uncarved;
  // In the reusable list of the block size; under the lock.
  Chunk* previous;
  Chunk* next;
};

struct Slab
{
  Chunk chunks[kChunksPerSlab];
  // Bit i set: chunk i is free (bit 0, the headers' chunk, never is).
  std::uint64_t freeChunks;
  // In the list of slabs with a free chunk; under the lock.
  Slab* previous;
  Slab* next;
};
static_assert(sizeof(Slab) <= kChunkBytes, "the headers fit chunk 0");
static_assert(kChunksPerSlab == 64, "a slab's free chunks fit one word");

Slab* SlabOf(const void* iInside)
{
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(iInside) & ~(std::uintptr_t(kSlabBytes) - 1));
}

Chunk& ChunkOf(const void* iBlock)
{
  return SlabOf(iBlock)->chunks[(reinterpret_cast<std::uintptr_t>(iBlock) >> kChunkShift) & (kChunksPerSlab - 1)];
}

char* BlocksOf(Chunk& iChunk)
{
  Slab* slab = SlabOf(&iChunk);
  return reinterpret_cast<char*>(slab) + static_cast<std::size_t>(&iChunk - slab->chunks) * kChunkBytes;
}

void* BlockAt(char* iBlocks, std::uint64_t iHead) { return iHead ? iBlocks + (iHead - 1) * 8 : nullptr; }

std::uint64_t HeadFor(const void* iBlock)
{
  return ((reinterpret_cast<std::uintptr_t>(iBlock) & (kChunkBytes - 1)) >> 3) + 1;
}

void*& LinkOf(void* iBlock) { return *static_cast<void**>(iBlock); }

// The state a chunk that nobody carves takes with iFree blocks free (freed or never carved).
ChunkState StateWithFree(const Chunk& iChunk, std::uint64_t iFree)
{
  if (iFree == iChunk.capacity) return kReleasing;
  return iFree >= iChunk.reusableAt ? kReusable : kFull;
}

// ---- the registry of slabs: one bit per 1 MiB of the address space, in pages mapped as needed ----

constexpr unsigned kAddressBits = 48;
constexpr unsigned kSlabShift = 20;
// Slabs a page of bits covers: 32 GiB of addresses.
constexpr unsigned kLeafShift = 15;
constexpr std::size_t kLeafBytes = (std::size_t(1) << kLeafShift) / 8;
using Leaf = std::atomic<unsigned char>;
std::atomic<Leaf*> gLeaves[std::size_t(1) << (kAddressBits - kSlabShift - kLeafShift)];

// Sets the slab's bit, for good: slabs stay mapped. False when its page of bits cannot be
// mapped. Under the lock.
bool MarkSlab(const Slab* iSlab)
{
  const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(iSlab) >> kSlabShift;
  std::atomic<Leaf*>& leafSlot = gLeaves[index >> kLeafShift];
  Leaf* leaf = leafSlot.load(std::memory_order_relaxed);
  if (!leaf)
  {
    void* page = KEXStatsTreeSystemMemory::Map(kLeafBytes, kLeafBytes);
    if (!page) return false;
    leaf = static_cast<Leaf*>(page);
    for (std::size_t byte = 0; byte < kLeafBytes; ++byte) new (leaf + byte) Leaf(0);
    leafSlot.store(leaf, std::memory_order_release);
  }
  const std::uintptr_t bit = index & ((std::uintptr_t(1) << kLeafShift) - 1);
  leaf[bit >> 3].fetch_or(static_cast<unsigned char>(1u << (bit & 7)), std::memory_order_release);
  return true;
}

// ---- what all threads share, under one lock: the reusable chunks and the slabs ----

struct Shared
{
  std::mutex lock;
  Chunk* reusable[kLanes] = {};
  Slab* slabsWithRoom = nullptr;
  KEXStatsTreeItemPool::Holdings held = {};
};

void LockForFork();
void UnlockAfterFork();

// Never destroyed: items may be freed by other libraries' and the program's static destructors.
Shared& TheShared()
{
  static Shared& shared = *[] {
    Shared* made = new Shared;
    // A child forked while another thread held the lock would find it held forever: a fork
    // waits for the holder and hands both processes the lock free.
    ::pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork);
    return made;
  }();
  return shared;
}

void LockForFork() { TheShared().lock.lock(); }
void UnlockAfterFork() { TheShared().lock.unlock(); }

template <class Node>
void LinkFirst(Node*& ioHead, Node& ioNode)
{
  ioNode.previous = nullptr;
  ioNode.next = ioHead;
  if (ioHead) ioHead->previous = &ioNode;
  ioHead = &ioNode;
}

template <class Node>
void Unlink(Node*& ioHead, Node& ioNode)
{
  (ioNode.previous ? ioNode.previous->next : ioHead) = ioNode.next;
  if (ioNode.next) ioNode.next->previous = ioNode.previous;
  ioNode.previous = ioNode.next = nullptr;
}

// A new slab in the list of slabs with room, or null when the system gives none.
Slab* MapSlab(Shared& ioShared)
{
  void* memory = KEXStatsTreeSystemMemory::Map(kSlabBytes, kSlabBytes);
  if (!memory) return nullptr;
  Slab* slab = static_cast<Slab*>(memory);
  if ((reinterpret_cast<std::uintptr_t>(memory) >> kAddressBits) != 0 || !MarkSlab(slab))
  {
    KEXStatsTreeSystemMemory::Unmap(memory, kSlabBytes);
    return nullptr;
  }
  new (slab) Slab{};
  slab->freeChunks = ~std::uint64_t(1);
  LinkFirst(ioShared.slabsWithRoom, *slab);
  ++ioShared.held.slabs;
  return slab;
}

// A chunk of iBlockSize blocks taken from a slab, all uncarved; null when no slab can be had.
Chunk* TakeChunk(Shared& ioShared, std::size_t iBlockSize)
{
  Slab* slab = ioShared.slabsWithRoom ? ioShared.slabsWithRoom : MapSlab(ioShared);
  if (!slab) return nullptr;
  const unsigned index = static_cast<unsigned>(__builtin_ctzll(slab->freeChunks));
  slab->freeChunks &= slab->freeChunks - 1;
  if (slab->freeChunks == 0) Unlink(ioShared.slabsWithRoom, *slab);
  ++ioShared.held.chunks;
  Chunk& chunk = slab->chunks[index];
  chunk.blockSize = static_cast<std::uint32_t>(iBlockSize);
  chunk.capacity = static_cast<std::uint32_t>(kChunkBytes / iBlockSize);
  chunk.reusableAt = chunk.capacity / 4;
  chunk.uncarved = chunk.capacity;
  chunk.word.store(Word(0, 0, kCarving), std::memory_order_relaxed);
  return &chunk;
}

// Gives a chunk whose blocks are all free back to its slab. Under the lock; the chunk is in
// no list.
void ReleaseChunk(Shared& ioShared, Chunk& ioChunk)
{
  Slab* slab = SlabOf(&ioChunk);
  if (slab->freeChunks == 0) LinkFirst(ioShared.slabsWithRoom, *slab);
  slab->freeChunks |= std::uint64_t(1) << (&ioChunk - slab->chunks);
  --ioShared.held.chunks;
}

void MakeReusable(Shared& ioShared, Chunk& ioChunk)
{
  LinkFirst(ioShared.reusable[ioChunk.blockSize / 8], ioChunk);
  ++ioShared.held.reusableChunks;
}

// Acts on the state that a chunk nobody carves has just taken. Under the lock.
void Settle(Shared& ioShared, Chunk& ioChunk, ChunkState iFrom, ChunkState iTo)
{
  if (iTo == kReusable)
    MakeReusable(ioShared, ioChunk);
  else if (iTo == kReleasing)
  {
    if (iFrom == kReusable)
    {
      Unlink(ioShared.reusable[ioChunk.blockSize / 8], ioChunk);
      --ioShared.held.reusableChunks;
    }
    ReleaseChunk(ioShared, ioChunk);
  }
}

// Puts a chunk that a freeing thread saw reach a quarter free in the reusable list, or gives
// it back when it has been emptied since. Under the lock.
void Promote(Shared& ioShared, Chunk& ioChunk)
{
  std::uint64_t word = ioChunk.word.load(std::memory_order_acquire);
  std::uint64_t settled;
  do
  {
    settled = Word(HeadOf(word), CountOf(word), StateWithFree(ioChunk, CountOf(word) + ioChunk.uncarved));
  } while (!ioChunk.word.compare_exchange_weak(word, settled, std::memory_order_acq_rel, std::memory_order_acquire));
  Settle(ioShared, ioChunk, kPromoting, StateOf(settled));
}

// ---- each thread's lanes, one per block size ----

struct Lane
{
  void* freed; // blocks taken back from the chunk, linked through their first word
  char* next;  // the part of the chunk not carved yet
  char* end;
  Chunk* chunk;
};

thread_local Lane tLanes[kLanes];
// Set once the thread's lanes have been let go at its end: later blocks are heap blocks.
thread_local bool tLanesRetired;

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

// Lets the lane's chunk go: the blocks the thread took back return to the chunk's list, and the
// chunk takes the state its free blocks give it. Under the lock.
void LetGo(Shared& ioShared, Lane& ioLane)
{
  Chunk& chunk = *ioLane.chunk;
  char* blocks = BlocksOf(chunk);
  chunk.uncarved = static_cast<std::uint32_t>(static_cast<std::size_t>(ioLane.end - ioLane.next) / chunk.blockSize);
  std::uint64_t taken = 0;
  void* last = nullptr;
  for (void* block = ioLane.freed; block; block = LinkOf(block))
  {
    ++taken;
    last = block;
  }
  std::uint64_t word = chunk.word.load(std::memory_order_relaxed);
  std::uint64_t settled;
  do
  {
    if (last) LinkOf(last) = BlockAt(blocks, HeadOf(word));
    const std::uint64_t count = CountOf(word) + taken;
    settled = Word(ioLane.freed ? HeadFor(ioLane.freed) : HeadOf(word), count, StateWithFree(chunk, count + chunk.uncarved));
  } while (!chunk.word.compare_exchange_weak(word, settled, std::memory_order_acq_rel, std::memory_order_relaxed));
  ioLane = Lane{};
  Settle(ioShared, chunk, kCarving, StateOf(settled));
}

void StartCarving(Lane& ioLane, Chunk& ioChunk, void* iFreed)
{
  ioLane.chunk = &ioChunk;
  ioLane.freed = iFreed;
  ioLane.end = BlocksOf(ioChunk) + static_cast<std::size_t>(ioChunk.capacity) * ioChunk.blockSize;
  ioLane.next = ioLane.end - static_cast<std::size_t>(ioChunk.uncarved) * ioChunk.blockSize;
}

// Takes a reusable chunk of the lane's block size into the lane; false when there is none.
// Under the lock.
bool Adopt(Shared& ioShared, Lane& ioLane, std::size_t iBlockSize)
{
  Chunk*& list = ioShared.reusable[iBlockSize / 8];
  for (Chunk* chunk = list; chunk; chunk = chunk->next)
  {
    std::uint64_t word = chunk->word.load(std::memory_order_acquire);
    while (StateOf(word) == kReusable &&
           !chunk->word.compare_exchange_weak(word, Word(0, 0, kCarving), std::memory_order_acq_rel, std::memory_order_acquire))
    {
    }
    // Otherwise its last block has just been freed, and the freeing thread waits to give it back.
    if (StateOf(word) != kReusable) continue;
    Unlink(list, *chunk);
    --ioShared.held.reusableChunks;
    StartCarving(ioLane, *chunk, BlockAt(BlocksOf(*chunk), HeadOf(word)));
    return true;
  }
  return false;
}

struct ThreadRetirer
{
  ~ThreadRetirer()
  {
    Shared& shared = TheShared();
    const std::lock_guard<std::mutex> hold(shared.lock);
    for (Lane& lane : tLanes)
      if (lane.chunk) LetGo(shared, lane);
    tLanesRetired = true;
  }
};

// The lane's next block, which it has.
void* Carve(Lane& ioLane, std::size_t iBlockSize)
{
  if (void* block = ioLane.freed)
  {
    ioLane.freed = LinkOf(block);
    return block;
  }
  void* block = ioLane.next;
  ioLane.next += iBlockSize;
  return block;
}

// The lane has no block left: the ones freed into its chunk since, else another chunk.
void* Refill(Lane& ioLane, std::size_t iBlockSize)
{
  if (PoolBypassed() || tLanesRetired) return ::operator new(iBlockSize);
  if (ioLane.chunk)
  {
    const std::uint64_t taken = ioLane.chunk->word.exchange(Word(0, 0, kCarving), std::memory_order_acquire);
    if (CountOf(taken) != 0)
    {
      ioLane.freed = BlockAt(BlocksOf(*ioLane.chunk), HeadOf(taken));
      return Carve(ioLane, iBlockSize);
    }
  }
  Shared& shared = TheShared();
  {
    const std::lock_guard<std::mutex> hold(shared.lock);
    if (ioLane.chunk) LetGo(shared, ioLane);
    if (!Adopt(shared, ioLane, iBlockSize))
    {
      Chunk* chunk = TakeChunk(shared, iBlockSize);
      if (!chunk) return ::operator new(iBlockSize);
      StartCarving(ioLane, *chunk, nullptr);
    }
  }
  // Constructed with the thread's first chunk, destroyed when the thread ends.
  static thread_local ThreadRetirer retirer;
  static_cast<void>(retirer);
  return Carve(ioLane, iBlockSize);
}

// A free has moved a chunk that nobody carves to another state: the freeing thread acts on it.
// Out of line, so that the common free needs no stack frame.
__attribute__((noinline)) void Moved(Chunk& ioChunk, ChunkState iFrom, ChunkState iTo) noexcept
{
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> hold(shared.lock);
  if (iTo == kPromoting)
    Promote(shared, ioChunk);
  else
    Settle(shared, ioChunk, iFrom, iTo);
}
} // namespace

void* KEXStatsTreeItemPool::Allocate(std::size_t iBlockSize)
{
  Lane& lane = tLanes[iBlockSize / 8];
  if (lane.freed || lane.next != lane.end) return Carve(lane, iBlockSize);
  return Refill(lane, iBlockSize);
}

bool KEXStatsTreeItemPool::Owns(const void* iBlock) noexcept
{
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(iBlock);
  if ((address >> kAddressBits) != 0) return false;
  const std::uintptr_t index = address >> kSlabShift;
  const Leaf* leaf = gLeaves[index >> kLeafShift].load(std::memory_order_acquire);
  if (!leaf) return false;
  const std::uintptr_t bit = index & ((std::uintptr_t(1) << kLeafShift) - 1);
  return ((leaf[bit >> 3].load(std::memory_order_relaxed) >> (bit & 7)) & 1u) != 0;
}

void KEXStatsTreeItemPool::Free(void* iBlock) noexcept
{
  Chunk& chunk = ChunkOf(iBlock);
  char* blocks = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(iBlock) & ~(std::uintptr_t(kChunkBytes) - 1));
  std::uint64_t word = chunk.word.load(std::memory_order_acquire);
  std::uint64_t added;
  do
  {
    LinkOf(iBlock) = BlockAt(blocks, HeadOf(word));
    const std::uint64_t count = CountOf(word) + 1;
    ChunkState state = StateOf(word);
    if (state == kFull || state == kReusable)
    {
      const ChunkState reached = StateWithFree(chunk, count + chunk.uncarved);
      if (reached == kReleasing)
        state = kReleasing;
      else if (state == kFull && reached == kReusable)
        state = kPromoting;
    }
    added = Word(HeadFor(iBlock), count, state);
  } while (!chunk.word.compare_exchange_weak(word, added, std::memory_order_acq_rel, std::memory_order_acquire));
  if (StateOf(word) != StateOf(added)) Moved(chunk, StateOf(word), StateOf(added));
}

KEXStatsTreeItemPool::Holdings KEXStatsTreeItemPool::Held() noexcept
{
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> hold(shared.lock);
  return shared.held;
}
