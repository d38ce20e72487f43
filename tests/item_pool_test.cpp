// Tests of the typed items' allocation: trees built and deleted on many threads at once,
// items deleted on another thread than the one that made them, threads that end, a program's
// own derived class, allocation failure and fork. Its own program: in plain builds it replaces
// the global operator new and delete to count and to fail allocations.
#include "KEXStatsTreeUtilities.h"
#include "child_process.h"
#include "member_access.h"
#include "kex_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The sanitizers' runtimes define the global operator new themselves, so the counting and
// failing replacements below exist only in plain builds.
#if defined(__SANITIZE_ADDRESS__)
#  define KEXSTATS_TEST_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define KEXSTATS_TEST_UNDER_ADDRESS_SANITIZER 1
#  endif
#endif
#if defined(KEXSTATS_TEST_UNDER_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
#  define KEXSTATS_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(thread_sanitizer)
#    define KEXSTATS_TEST_UNDER_SANITIZER 1
#  endif
#endif

namespace
{
#if defined(KEXSTATS_TEST_UNDER_SANITIZER)
constexpr bool kAllocationsReplaced = false;
#else
constexpr bool kAllocationsReplaced = true;
#endif
#if defined(KEXSTATS_TEST_UNDER_ADDRESS_SANITIZER)
constexpr bool kPoolInUse = false;
#else
constexpr bool kPoolInUse = true;
#endif
// While set, every global operator new fails.
std::atomic<bool> gFailAllocation{false};
// Aligned blocks (the pool's chunks) not yet freed.
std::atomic<long> gLiveAlignedBlocks{0};
} // namespace

#if !defined(KEXSTATS_TEST_UNDER_SANITIZER)
namespace
{
void* AllocateOrFail(std::size_t iSize, std::size_t iAlignment)
{
  if (gFailAllocation.load()) throw std::bad_alloc();
  void* block = iAlignment ? std::aligned_alloc(iAlignment, (iSize + iAlignment - 1) / iAlignment * iAlignment)
                           : std::malloc(iSize ? iSize : 1);
  if (!block) throw std::bad_alloc();
  return block;
}
} // namespace

void* operator new(std::size_t iSize) { return AllocateOrFail(iSize, 0); }
void* operator new(std::size_t iSize, std::align_val_t iAlignment)
{
  void* block = AllocateOrFail(iSize, static_cast<std::size_t>(iAlignment));
  ++gLiveAlignedBlocks;
  return block;
}
void operator delete(void* iBlock) noexcept { std::free(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { std::free(iBlock); }
void operator delete(void* iBlock, std::align_val_t) noexcept
{
  if (iBlock) --gLiveAlignedBlocks;
  std::free(iBlock);
}
void operator delete(void* iBlock, std::size_t, std::align_val_t) noexcept { operator delete(iBlock, std::align_val_t{}); }
#endif

namespace
{
using TreePtr = std::unique_ptr<KEXStatsTreeDataTree>;

std::string TextOf(int iSeed, int iIndex)
{
  // Short and long texts alike, so that inline and heap strings both sit in the items.
  std::string text = std::to_string(iSeed) + ":" + std::to_string(iIndex);
  if (iIndex % 5 == 0) text += std::string(40, static_cast<char>('a' + iIndex % 26));
  return text;
}

// A root with groups of every typed item, each item's value derived from (seed, index).
TreePtr BuildTree(int iSeed, int iItems)
{
  TreePtr root(new KEXStatsTreeDataTree);
  KEXStatsTreeDataItem* group = nullptr;
  for (int index = 0; index < iItems; ++index)
  {
    if (index % 50 == 0)
    {
      group = KEXStatsTreeDataItem_s::New(KEXString(TextOf(iSeed, index).c_str()));
      root->AddChild(group);
      continue;
    }
    switch (index % 3)
    {
    case 0: group->AddChild(KEXStatsTreeDataItem_d::New(iSeed * 1e6 + index)); break;
    case 1: group->AddChild(KEXStatsTreeDataItem_s::New(KEXString(TextOf(iSeed, index).c_str()))); break;
    default: group->AddChild(KEXStatsTreeDataItem_PickedObject::New(KEXString(TextOf(iSeed, index).c_str()))); break;
    }
  }
  return root;
}

// Every value is the one BuildTree gave it: two items sharing a block would break this.
void ExpectTreeIntact(KEXStatsTreeDataTree& iRoot, int iSeed, int iItems)
{
  KEXRawCollPV& groups = ItemAccess::ChildrenOf(iRoot);
  int index = 0;
  for (int groupPosition = 1; groupPosition <= groups.Size(); ++groupPosition)
  {
    KEXStatsTreeDataItem& group = *static_cast<KEXStatsTreeDataItem*>(groups[groupPosition]);
    KEXString text;
    ASSERT_EQ(1, KEXStatsTreeDataItem_s::GetString(group, text));
    ASSERT_EQ(TextOf(iSeed, index), Bytes(text));
    ++index;
    KEXRawCollPV& children = ItemAccess::ChildrenOf(group);
    for (int position = 1; position <= children.Size(); ++position, ++index)
    {
      KEXStatsTreeDataItem& child = *static_cast<KEXStatsTreeDataItem*>(children[position]);
      double value = 0;
      if (index % 3 == 0)
      {
        ASSERT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(child, value));
        ASSERT_EQ(iSeed * 1e6 + index, value);
        continue;
      }
      const unsigned char isString = index % 3 == 1 ? KEXStatsTreeDataItem_s::GetString(child, text)
                                                    : KEXStatsTreeDataItem_PickedObject::GetString(child, text);
      ASSERT_EQ(1, isString) << "item " << index;
      ASSERT_EQ(TextOf(iSeed, index), Bytes(text));
    }
  }
  EXPECT_EQ(iItems, index);
}

constexpr int kThreads = 8;
constexpr int kItemsPerTree = 3000;

TEST(ItemPoolTest, TreesBuiltAndDeletedOnManyThreadsAtOnceKeepTheirValues)
{
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread)
  {
    threads.emplace_back([thread] {
      for (int round = 0; round < 4; ++round)
      {
        const int seed = thread * 10 + round;
        TreePtr tree = BuildTree(seed, kItemsPerTree);
        ExpectTreeIntact(*tree, seed, kItemsPerTree);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST(ItemPoolTest, ItemsOutliveTheThreadThatMadeThemAndAreDeletedElsewhere)
{
  const long chunksBefore = gLiveAlignedBlocks.load();
  // Each tree is made on a thread that ends at once, then checked and deleted on another.
  std::vector<TreePtr> trees(kThreads);
  std::vector<std::thread> makers;
  for (int thread = 0; thread < kThreads; ++thread)
    makers.emplace_back([&trees, thread] { trees[thread] = BuildTree(thread, kItemsPerTree); });
  for (std::thread& maker : makers) maker.join();
  std::vector<std::thread> deleters;
  for (int thread = 0; thread < kThreads; ++thread)
  {
    deleters.emplace_back([&trees, thread] {
      TreePtr tree = std::move(trees[(thread + 1) % kThreads]);
      ExpectTreeIntact(*tree, (thread + 1) % kThreads, kItemsPerTree);
    });
  }
  for (std::thread& deleter : deleters) deleter.join();
  // The makers have ended and every item is gone, so no chunk of theirs may stay behind.
  if (kAllocationsReplaced)
  {
    EXPECT_EQ(chunksBefore, gLiveAlignedBlocks.load());
  }
}

// A program's class derived from a typed item, larger than it: its objects must get blocks
// of their own size, not the item's.
class LabelWithNotes : public KEXStatsTreeDataItem_s
{
public:
  static LabelWithNotes* Make(char iFill)
  {
    LabelWithNotes* item = new LabelWithNotes;
    for (char& note : item->mNotes) note = iFill;
    return item;
  }
  bool NotesAre(char iFill) const
  {
    for (const char note : mNotes)
      if (note != iFill) return false;
    return true;
  }

private:
  char mNotes[200];
};

TEST(ItemPoolTest, AProgramsLargerDerivedClassGetsBlocksOfItsOwnSize)
{
  KEXStatsTreeDataTree root;
  std::vector<LabelWithNotes*> labels;
  for (int index = 0; index < 500; ++index)
  {
    root.AddChild(KEXStatsTreeDataItem_s::New(KEXString(TextOf(7, index).c_str())));
    labels.push_back(LabelWithNotes::Make(static_cast<char>('A' + index % 26)));
    root.AddChild(labels.back());
  }
  KEXRawCollPV& children = ItemAccess::ChildrenOf(root);
  for (int index = 0; index < 500; ++index)
  {
    KEXString text;
    ASSERT_EQ(1, KEXStatsTreeDataItem_s::GetString(*static_cast<KEXStatsTreeDataItem*>(children[2 * index + 1]), text));
    EXPECT_EQ(TextOf(7, index), Bytes(text)) << "a neighbour's writes reached item " << index;
    EXPECT_TRUE(labels[index]->NotesAre(static_cast<char>('A' + index % 26))) << "label " << index;
  }
}

// The class-specific operator new must not hide the placement form from a program's class.
TEST(ItemPoolTest, AProgramsDerivedClassCanStillBeBuiltInStorageOfItsOwn)
{
  struct NumberInPlace : KEXStatsTreeDataItem_d
  {
    NumberInPlace() { SetDoubleValue(4.25); }
  };
  alignas(NumberInPlace) unsigned char storage[sizeof(NumberInPlace)];
  NumberInPlace* item = new (storage) NumberInPlace;
  EXPECT_EQ(static_cast<void*>(storage), static_cast<void*>(item));
  double value = 0;
  EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*item, value));
  EXPECT_EQ(4.25, value);
  item->~NumberInPlace();
}

TEST(ItemPoolTest, AllocationFailureReachesTheCallerAsBadAlloc)
{
  if (!kAllocationsReplaced) GTEST_SKIP() << "the sanitizer runtime owns operator new";
  // A new thread has no chunk yet, so its first item needs new memory.
  bool threw = false;
  std::thread thread([&threw] {
    gFailAllocation = true;
    try
    {
      std::unique_ptr<KEXStatsTreeDataItem> item(KEXStatsTreeDataItem_s::New());
    }
    catch (const std::bad_alloc&)
    {
      threw = true;
    }
    gFailAllocation = false;
    // Once memory is back, the same thread makes items as before.
    std::unique_ptr<KEXStatsTreeDataItem> item(KEXStatsTreeDataItem_d::New(1.5));
    double value = 0;
    EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*item, value));
    EXPECT_EQ(1.5, value);
  });
  thread.join();
  EXPECT_TRUE(threw);
}

TEST(ItemPoolTest, AForkedChildMakesItemsWhileItsParentsThreadsWereMakingThem)
{
  // AddressSanitizer's own allocator, which then serves every item, can hang a child forked
  // while other threads allocate.
  if (!kPoolInUse) GTEST_SKIP() << "the pool steps aside under AddressSanitizer";
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int thread = 0; thread < 3; ++thread)
  {
    busy.emplace_back([&stop, thread] {
      while (!stop.load()) BuildTree(100 + thread, 300);
    });
  }
  for (int child = 0; child < 5; ++child)
  {
    RunInChildProcess([] {
      TreePtr tree = BuildTree(42, kItemsPerTree);
      ExpectTreeIntact(*tree, 42, kItemsPerTree);
    });
  }
  stop = true;
  for (std::thread& thread : busy) thread.join();
}
} // namespace
