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

#if defined(__has_builtin)
#  if __has_builtin(__builtin_thread_pointer)
#    define KEXSTATS_POOL_HAS_THREAD_POINTER 1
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
// bits 16-31: while a thread carves, the number of blocks in the list; otherwise the number of
// free blocks, those never carved included; bits 32 and up: the state.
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
  // Blocks at the end never carved; set when the carving thread lets the chunk go, for the
  // thread that takes it next.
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
void UnlockInParent();
void UnlockInChild();

// Never destroyed: items may be freed by other libraries' and the program's static destructors.
Shared& TheShared()
{
  static Shared& shared = *[] {
    Shared* made = new Shared;
    // A child forked while another thread held the lock would find it held forever: a fork
    // waits for the holder and hands both processes the lock free.
    ::pthread_atfork(LockForFork, UnlockInParent, UnlockInChild);
    return made;
  }();
  return shared;
}

void LockForFork() { TheShared().lock.lock(); }
void UnlockInParent() { TheShared().lock.unlock(); }
void ForgetOtherThreads();
// The child's other threads are gone: their slots would otherwise name their parts to any new
// thread of the child that comes to have the same thread pointer.
void UnlockInChild()
{
  ForgetOtherThreads();
  TheShared().lock.unlock();
}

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
    settled = Word(HeadOf(word), CountOf(word), StateWithFree(ioChunk, CountOf(word)));
  } while (!ioChunk.word.compare_exchange_weak(word, settled, std::memory_order_acq_rel, std::memory_order_acquire));
  Settle(ioShared, ioChunk, kPromoting, StateOf(settled));
}

// Blocks handed back have moved a chunk that nobody carves to another state: the thread that
// handed them back acts on it. Out of line, so that the common hand-back needs no stack frame.
__attribute__((noinline)) void Moved(Chunk& ioChunk, ChunkState iFrom, ChunkState iTo) noexcept
{
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> hold(shared.lock);
  if (iTo == kPromoting)
    Promote(shared, ioChunk);
  else
    Settle(shared, ioChunk, iFrom, iTo);
}

// ---- what each thread keeps: a lane per block size, and the blocks it freed not yet handed back ----

struct Lane
{
  void* freed; // blocks taken back from the chunk, linked through their first word
  char* next;  // the part of the chunk not carved yet
  char* end;
  Chunk* chunk;
};

// Blocks that a thread has freed into one chunk and not yet handed back to it, linked through
// their first word: a thread hands them back together, with one atomic operation, instead of
// one per block.
struct HeldBack
{
  Chunk* chunk;
  void* first;
  void* last;
  std::uint64_t count;
};
constexpr std::uint64_t kHeldBackBlocks = 64;

struct ThreadPart
{
  Lane lanes[kLanes];
  HeldBack heldBack[kLanes];
};

thread_local ThreadPart tThreadPart;
// Set once the thread's part has been given up at its end: later blocks are heap blocks.
thread_local bool tThreadPartGone;

// Threads find their part by their thread pointer, a register, rather than through the
// thread-local storage of a library loaded at run time, which costs a call at every item.
// A slot holds the pointer of a thread that the part belongs to; a thread whose slots are all
// taken by other threads finds its part through thread-local storage instead.
struct ThreadSlot
{
  std::atomic<std::uintptr_t> thread;
  ThreadPart* part; // written and read by that thread only
};
constexpr unsigned kThreadSlotBits = 12;
constexpr std::size_t kThreadProbes = 4;
ThreadSlot gThreadSlots[(std::size_t(1) << kThreadSlotBits) + kThreadProbes];

// Distinct for every thread alive: its thread pointer where the compiler reads it, else the
// thread's id (a call into the C library).
std::uintptr_t ThreadPointer()
{
#if defined(KEXSTATS_POOL_HAS_THREAD_POINTER)
  return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
  return static_cast<std::uintptr_t>(::pthread_self());
#endif
}

ThreadSlot* SlotsOf(std::uintptr_t iThread)
{
  return gThreadSlots + ((iThread * 0x9e3779b97f4a7c15ull) >> (64 - kThreadSlotBits));
}

// The slot that the thread holds, or null.
ThreadSlot* SlotHeldBy(std::uintptr_t iThread)
{
  ThreadSlot* slots = SlotsOf(iThread);
  for (std::size_t probe = 0; probe < kThreadProbes; ++probe)
    if (slots[probe].thread.load(std::memory_order_relaxed) == iThread) return &slots[probe];
  return nullptr;
}

// The part of the calling thread when its slot knows it, else null.
ThreadPart* KnownPart()
{
  const ThreadSlot* slot = SlotHeldBy(ThreadPointer());
  return slot ? slot->part : nullptr;
}

// Gives up the slots of every thread but the calling one: in a forked child, the only one left.
void ForgetOtherThreads()
{
  const std::uintptr_t thread = ThreadPointer();
  for (ThreadSlot& slot : gThreadSlots)
    if (slot.thread.load(std::memory_order_relaxed) != thread) slot.thread.store(0, std::memory_order_relaxed);
}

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

// Hands the blocks held back back to their chunk in one atomic operation; the chunk takes the
// state its free blocks give it. Not under the lock, which a change of state takes.
void HandBack(HeldBack& ioHeld) noexcept
{
  Chunk& chunk = *ioHeld.chunk;
  char* blocks = BlocksOf(chunk);
  std::uint64_t word = chunk.word.load(std::memory_order_acquire);
  std::uint64_t added;
  do
  {
    LinkOf(ioHeld.last) = BlockAt(blocks, HeadOf(word));
    const std::uint64_t count = CountOf(word) + ioHeld.count;
    ChunkState state = StateOf(word);
    // Nobody carves from it: the count is of all its free blocks.
    if (state == kFull || state == kReusable)
    {
      if (count == chunk.capacity)
        state = kReleasing;
      else if (state == kFull && count >= chunk.reusableAt)
        state = kPromoting;
    }
    added = Word(HeadFor(ioHeld.first), count, state);
  } while (!chunk.word.compare_exchange_weak(word, added, std::memory_order_acq_rel, std::memory_order_acquire));
  ioHeld = HeldBack{};
  if (StateOf(word) != StateOf(added)) Moved(chunk, StateOf(word), StateOf(added));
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
    const std::uint64_t free = CountOf(word) + taken + chunk.uncarved;
    settled = Word(ioLane.freed ? HeadFor(ioLane.freed) : HeadOf(word), free, StateWithFree(chunk, free));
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
  ThreadRetirer()
  {
    const std::uintptr_t thread = ThreadPointer();
    ThreadSlot* slots = SlotsOf(thread);
    for (std::size_t probe = 0; probe < kThreadProbes; ++probe)
    {
      std::uintptr_t empty = 0;
      if (!slots[probe].thread.compare_exchange_strong(empty, thread, std::memory_order_acquire)) continue;
      slots[probe].part = &tThreadPart;
      return;
    }
  }

  ~ThreadRetirer()
  {
    ThreadPart& part = tThreadPart;
    for (HeldBack& held : part.heldBack)
      if (held.chunk) HandBack(held);
    {
      Shared& shared = TheShared();
      const std::lock_guard<std::mutex> hold(shared.lock);
      for (Lane& lane : part.lanes)
        if (lane.chunk) LetGo(shared, lane);
    }
    tThreadPartGone = true;
    if (ThreadSlot* slot = SlotHeldBy(ThreadPointer())) slot->thread.store(0, std::memory_order_release);
  }
};

// The calling thread's part, made known to its slot on its first use; null once the thread has
// given it up, and for every thread while the pool steps aside.
__attribute__((noinline)) ThreadPart* ThisThreadsPart()
{
  if (PoolBypassed() || tThreadPartGone) return nullptr;
  // Constructed with the thread's first use of the pool, destroyed when the thread ends.
  static thread_local ThreadRetirer retirer;
  static_cast<void>(retirer);
  return &tThreadPart;
}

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

// The lane has no block left: the ones this thread and others freed into its chunk since, else
// another chunk.
__attribute__((noinline)) void* Refill(ThreadPart& ioPart, std::size_t iBlockSize)
{
  Lane& lane = ioPart.lanes[iBlockSize / 8];
  HeldBack& held = ioPart.heldBack[iBlockSize / 8];
  if (lane.chunk && held.chunk == lane.chunk)
  {
    // Freed by this thread into the chunk it carves: its own again, without an atomic operation.
    lane.freed = held.first;
    held = HeldBack{};
    return Carve(lane, iBlockSize);
  }
  if (lane.chunk)
  {
    const std::uint64_t taken = lane.chunk->word.exchange(Word(0, 0, kCarving), std::memory_order_acquire);
    if (CountOf(taken) != 0)
    {
      lane.freed = BlockAt(BlocksOf(*lane.chunk), HeadOf(taken));
      return Carve(lane, iBlockSize);
    }
  }
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> hold(shared.lock);
  if (lane.chunk) LetGo(shared, lane);
  if (!Adopt(shared, lane, iBlockSize))
  {
    Chunk* chunk = TakeChunk(shared, iBlockSize);
    if (!chunk) return ::operator new(iBlockSize);
    StartCarving(lane, *chunk, nullptr);
  }
  return Carve(lane, iBlockSize);
}
} // namespace

void* KEXStatsTreeItemPool::Allocate(std::size_t iBlockSize)
{
  ThreadPart* part = KnownPart();
  if (!part && !(part = ThisThreadsPart())) return ::operator new(iBlockSize);
  Lane& lane = part->lanes[iBlockSize / 8];
  if (lane.freed || lane.next != lane.end) return Carve(lane, iBlockSize);
  return Refill(*part, iBlockSize);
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
  // A thread that has made no item has no part, and gets none here: a free allocates nothing.
  ThreadPart* part = KnownPart();
  if (!part)
  {
    HeldBack alone{&chunk, iBlock, iBlock, 1};
    HandBack(alone);
    return;
  }
  HeldBack& held = part->heldBack[chunk.blockSize / 8];
  if (held.chunk != &chunk)
  {
    if (held.chunk) HandBack(held);
    held.chunk = &chunk;
    held.last = iBlock;
  }
  LinkOf(iBlock) = held.first;
  held.first = iBlock;
  if (++held.count == kHeldBackBlocks) HandBack(held);
}

KEXStatsTreeItemPool::Holdings KEXStatsTreeItemPool::Held() noexcept
{
  if (ThreadPart* part = KnownPart())
    for (HeldBack& held : part->heldBack)
      if (held.chunk) HandBack(held);
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> hold(shared.lock);
  return shared.held;
}
