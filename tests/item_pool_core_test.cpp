// Tests of the typed items' block pool on its own, built into the test from its sources: which
// blocks it claims, what it holds when a program keeps a few blocks for long, and blocks made on
// one thread and freed on others. The figures asserted are the pool's own counts of chunks.
#include "KEXStatsTreeItemPool.h"
#include "instrumented_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
namespace Pool = KEXStatsTreeItemPool;

constexpr std::size_t kChunkBytes = 16384;
// The block sizes of the typed items: one "d" for every two "s" or "PickedObject" in a tree.
constexpr std::size_t kNumberBlock = 24;
constexpr std::size_t kTextBlock = 40;
// ThreadSanitizer runs threads many times slower: fewer of them there.
#if defined(KEXSTATS_BUILT_WITH_TSAN)
constexpr long kWorkScale = 10;
#else
constexpr long kWorkScale = 1;
#endif

std::size_t BlockSizeOf(long iIndex) { return iIndex % 3 == 0 ? kNumberBlock : kTextBlock; }

class ItemPoolCore : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (KEXSTATS_RUNNING_ON_VALGRIND()) GTEST_SKIP() << "the pool steps aside under valgrind's memcheck";
  }
};

// Blocks that the pool made, each filled with a pattern of its own so that two blocks handed
// out at once, or a block written through another, show.
struct Blocks
{
  std::vector<void*> blocks;
  std::vector<std::size_t> sizes;

  // iCount blocks of the sizes that BlockSizeOf gives from iFirst on.
  void Make(long iCount, long iFirst = 0)
  {
    for (long index = iFirst; index < iFirst + iCount; ++index)
    {
      const std::size_t size = BlockSizeOf(index);
      void* block = Pool::Allocate(size);
      std::memset(block, static_cast<int>(reinterpret_cast<std::uintptr_t>(block) >> 3), size);
      blocks.push_back(block);
      sizes.push_back(size);
    }
  }

  bool Intact(std::size_t iIndex) const
  {
    const unsigned char* bytes = static_cast<const unsigned char*>(blocks[iIndex]);
    const unsigned char fill = static_cast<unsigned char>(reinterpret_cast<std::uintptr_t>(blocks[iIndex]) >> 3);
    for (std::size_t byte = 0; byte < sizes[iIndex]; ++byte)
      if (bytes[byte] != fill) return false;
    return true;
  }

  // Frees every block but those whose index iKeep picks, which it moves to ioKept.
  template <class Keep>
  void FreeAllBut(Keep iKeep, Blocks& ioKept)
  {
    for (std::size_t index = 0; index < blocks.size(); ++index)
    {
      EXPECT_TRUE(Intact(index)) << "block " << index;
      if (iKeep(index))
      {
        ioKept.blocks.push_back(blocks[index]);
        ioKept.sizes.push_back(sizes[index]);
      }
      else
        Pool::Free(blocks[index]);
    }
    blocks.clear();
    sizes.clear();
  }

  void FreeAll()
  {
    Blocks none;
    FreeAllBut([](std::size_t) { return false; }, none);
  }
};

// Chunks that iNumbers and iTexts live blocks of the typed items' two sizes need when every
// chunk is three quarters full, plus iCarving chunks being carved (one per size for each thread
// that carves).
std::size_t ChunksFor(std::size_t iNumbers, std::size_t iTexts, std::size_t iCarving)
{
  const auto chunks = [](std::size_t iBlocks, std::size_t iBlock) { return iBlocks / (kChunkBytes / iBlock * 3 / 4) + 1; };
  return chunks(iNumbers, kNumberBlock) + chunks(iTexts, kTextBlock) + iCarving;
}

std::size_t NumbersIn(long iBlocks) { return static_cast<std::size_t>((iBlocks + 2) / 3); }
std::size_t TextsIn(long iBlocks) { return static_cast<std::size_t>(iBlocks) - NumbersIn(iBlocks); }

TEST_F(ItemPoolCore, ClaimsItsOwnBlocksAndNoOthers)
{
  Blocks made;
  // Enough for several slabs.
  made.Make(200000);
  for (void* block : made.blocks) ASSERT_TRUE(Pool::Owns(block));
  std::vector<std::unique_ptr<char[]>> heap;
  for (std::size_t size : {1, 24, 40, 4096, 16384, 1 << 20, 8 << 20}) heap.emplace_back(new char[size]);
  for (const auto& block : heap) EXPECT_FALSE(Pool::Owns(block.get()));
  void* aligned = std::aligned_alloc(kChunkBytes, kChunkBytes);
  EXPECT_FALSE(Pool::Owns(aligned));
  std::free(aligned);
  const int onTheStack = 0;
  static const int inStaticData = 0;
  EXPECT_FALSE(Pool::Owns(&onTheStack));
  EXPECT_FALSE(Pool::Owns(&inStaticData));
  EXPECT_FALSE(Pool::Owns(nullptr));
  EXPECT_FALSE(Pool::Owns(reinterpret_cast<void*>(~std::uintptr_t(0) - 15)));
  EXPECT_FALSE(Pool::Owns(reinterpret_cast<void*>(std::uintptr_t(1) << 52)));
  made.FreeAll();
}

// The ways a program keeps a few items for long: each kept block may keep its chunk, but the
// free blocks around it serve what comes after, so the chunks held never exceed what the
// busiest moment's live blocks need (each round's blocks with all those kept before).
TEST_F(ItemPoolCore, ChunksFollowTheBlocksKept)
{
  struct Shape
  {
    const char* description;
    int rounds;
    long blocksPerRound;
    long keepEvery; // within a round, from its first block on
  };
  const Shape shapes[] = {
      {"each of 2,000 test cases reads 2,000 items and keeps one", 2000, 2000, 2000},
      {"each of 100 reads of 30,000 items keeps one in 300", 100, 30000, 300},
  };
  for (const Shape& shape : shapes)
  {
    SCOPED_TRACE(shape.description);
    Blocks kept;
    for (int round = 0; round < shape.rounds; ++round)
    {
      Blocks tree;
      tree.Make(shape.blocksPerRound);
      tree.FreeAllBut([&](std::size_t iIndex) { return static_cast<long>(iIndex) % shape.keepEvery == 1; }, kept);
    }
    for (std::size_t index = 0; index < kept.blocks.size(); ++index) ASSERT_TRUE(kept.Intact(index));
    const long busiest = shape.blocksPerRound + static_cast<long>(kept.blocks.size());
    EXPECT_LE(Pool::Held().chunks, ChunksFor(NumbersIn(busiest), TextsIn(busiest), 2))
        << "for " << kept.blocks.size() << " blocks kept";
    kept.FreeAll();
    // Only the chunks this thread still carves may stay.
    EXPECT_LE(Pool::Held().chunks, 2u);
  }
}

TEST_F(ItemPoolCore, ThreadsThatEachLeaveABlockLeaveTheirChunksToTheNextThreads)
{
  const int threads = static_cast<int>(2000 / kWorkScale);
  std::mutex lock;
  Blocks kept;
  for (int thread = 0; thread < threads; ++thread)
  {
    std::thread([&] {
      Blocks tree;
      tree.Make(100);
      const std::lock_guard<std::mutex> hold(lock);
      tree.FreeAllBut([](std::size_t iIndex) { return iIndex == 50; }, kept);
    }).join();
  }
  // Every block kept is a text block (index 50); the last thread's blocks and those kept before
  // were the busiest moment.
  EXPECT_LE(Pool::Held().chunks, ChunksFor(NumbersIn(100), TextsIn(100) + kept.blocks.size(), 2));
  for (std::size_t index = 0; index < kept.blocks.size(); ++index) ASSERT_TRUE(kept.Intact(index));
  kept.FreeAll();
  EXPECT_LE(Pool::Held().chunks, 2u);
}

// A thread-exit destructor that runs after the pool's own end of the thread makes heap blocks,
// which the pool does not claim, and holds no chunk after the thread has gone.
TEST_F(ItemPoolCore, BlocksMadeAfterAThreadsEndAreHeapBlocks)
{
  struct AtExit
  {
    bool* claimed = nullptr;
    ~AtExit()
    {
      void* block = Pool::Allocate(kTextBlock);
      *claimed = Pool::Owns(block);
      if (*claimed)
        Pool::Free(block);
      else
        ::operator delete(block);
    }
  };
  const std::size_t chunksBefore = Pool::Held().chunks;
  for (int thread = 0; thread < 50; ++thread)
  {
    bool claimed = true;
    std::thread([&claimed] {
      // Constructed before the thread's first block, so destroyed after the pool let go.
      static thread_local AtExit atExit;
      atExit.claimed = &claimed;
      Blocks tree;
      tree.Make(30);
      tree.FreeAll();
    }).join();
    EXPECT_FALSE(claimed) << "thread " << thread;
  }
  EXPECT_EQ(chunksBefore, Pool::Held().chunks);
}

// Blocks made on one thread and freed on others while it goes on making more (half the freeing
// threads have made blocks of their own, so they hold freed blocks back and hand them back
// together; the others hand each back alone): every block is handed out once at a time, keeps
// what was written into it, and all chunks come back.
TEST_F(ItemPoolCore, BlocksFreedOnOtherThreadsAreReusedWhole)
{
  constexpr int kFreers = 4;
  const long blocks = 200000 / kWorkScale;
  std::mutex lock;
  std::vector<Blocks> handedOver(kFreers);
  std::atomic<bool> done{false};
  std::atomic<long> faults{0};
  std::vector<std::thread> freers;
  for (int freer = 0; freer < kFreers; ++freer)
  {
    freers.emplace_back([&, freer] {
      if (freer % 2 == 0) Pool::Free(Pool::Allocate(kTextBlock));
      for (bool last = false; !last;)
      {
        last = done.load();
        Blocks mine;
        {
          const std::lock_guard<std::mutex> hold(lock);
          std::swap(mine, handedOver[freer]);
        }
        for (std::size_t index = 0; index < mine.blocks.size(); ++index)
        {
          if (!mine.Intact(index)) ++faults;
          Pool::Free(mine.blocks[index]);
        }
      }
    });
  }
  std::set<void*> live;
  Blocks made;
  for (long index = 0; index < blocks; ++index)
  {
    made.Make(1, index);
    if (!live.insert(made.blocks.back()).second) ++faults;
    if (made.blocks.size() == 64)
    {
      const std::lock_guard<std::mutex> hold(lock);
      Blocks& to = handedOver[static_cast<std::size_t>(index) % kFreers];
      for (std::size_t block = 0; block < made.blocks.size(); ++block)
      {
        live.erase(made.blocks[block]);
        to.blocks.push_back(made.blocks[block]);
        to.sizes.push_back(made.sizes[block]);
      }
      made = Blocks();
    }
  }
  done = true;
  for (std::thread& freer : freers) freer.join();
  made.FreeAll();
  EXPECT_EQ(0, faults.load());
  EXPECT_LE(Pool::Held().chunks, 2u);
}
} // namespace
