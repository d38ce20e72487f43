// Tests of the typed items' allocation: trees built and deleted on many threads at once,
// items deleted on another thread than the one that made them, threads that end (items made in
// their last thread-exit destructors included), many short threads, a program's own derived
// class, memory running out and fork.
#include "KEXStatsTreeUtilities.h"
#include "child_process.h"
#include "instrumented_run.h"
#include "member_access.h"
#include "kex_text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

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
}

// Many threads, each ending as soon as it has built a tree and left one item of it to the
// program, which deletes them all at the end: every item kept holds its value.
TEST(ItemPoolTest, ItemsLeftByManyShortThreadsKeepTheirValues)
{
  const int threads = KEXSTATS_RUNNING_ON_VALGRIND() ? 50 : 500;
  std::mutex lock;
  std::vector<std::unique_ptr<KEXStatsTreeDataItem>> kept;
  for (int round = 0; round < threads / 10; ++round)
  {
    std::vector<std::thread> running;
    for (int thread = 0; thread < 10; ++thread)
    {
      running.emplace_back([&, seed = round * 10 + thread] {
        TreePtr tree = BuildTree(seed, 300);
        KEXRawCollPV& groups = ItemAccess::ChildrenOf(*tree);
        std::unique_ptr<KEXStatsTreeDataItem> group(static_cast<KEXStatsTreeDataItem*>(groups[2]));
        groups[2] = nullptr;
        const std::lock_guard<std::mutex> hold(lock);
        kept.push_back(std::move(group));
      });
    }
    for (std::thread& thread : running) thread.join();
  }
  ASSERT_EQ(static_cast<std::size_t>(threads), kept.size());
  for (const std::unique_ptr<KEXStatsTreeDataItem>& group : kept)
  {
    // The second group of its tree: its own text, then 49 children whose texts carry its seed.
    KEXString text;
    ASSERT_EQ(1, KEXStatsTreeDataItem_s::GetString(*group, text));
    const std::string label = Bytes(text);
    const std::string seed = label.substr(0, label.find(':'));
    ASSERT_EQ(TextOf(std::stoi(seed), 50), label);
    ASSERT_EQ(49, ItemAccess::ChildrenOf(*group).Size());
  }
}

// A thread-exit destructor that runs after the library's own end of the thread (it was
// constructed before the thread's first item) still makes, checks and deletes trees, and may
// hand items to another thread, which deletes them.
TEST(ItemPoolTest, ThreadExitDestructorsMakeAndDeleteItemsAfterTheThreadsOwnEnd)
{
  struct AtExit
  {
    std::mutex* lock = nullptr;
    std::vector<std::unique_ptr<KEXStatsTreeDataTree>>* handedOver = nullptr;
    int seed = 0;
    ~AtExit()
    {
      TreePtr checked = BuildTree(seed, 200);
      ExpectTreeIntact(*checked, seed, 200);
      TreePtr kept = BuildTree(seed + 1, 200);
      const std::lock_guard<std::mutex> hold(*lock);
      handedOver->push_back(std::move(kept));
    }
  };
  std::mutex lock;
  std::vector<std::unique_ptr<KEXStatsTreeDataTree>> handedOver;
  const int threads = KEXSTATS_RUNNING_ON_VALGRIND() ? 10 : 100;
  for (int thread = 0; thread < threads; ++thread)
  {
    std::thread([&, seed = thread * 2] {
      static thread_local AtExit atExit;
      atExit.lock = &lock;
      atExit.handedOver = &handedOver;
      atExit.seed = seed;
      BuildTree(seed + 1000, 100);
    }).join();
  }
  ASSERT_EQ(static_cast<std::size_t>(threads), handedOver.size());
  for (int thread = 0; thread < threads; ++thread) ExpectTreeIntact(*handedOver[static_cast<std::size_t>(thread)], thread * 2 + 1, 200);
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

TEST(ItemPoolTest, MemoryRunningOutReachesTheCallerAsBadAlloc)
{
#if defined(KEXSTATS_BUILT_WITH_ASAN) || defined(KEXSTATS_BUILT_WITH_TSAN)
  GTEST_SKIP() << "the sanitizers' runtimes need more address space than the test leaves";
#else
  RunInChildProcess([] {
    std::vector<std::unique_ptr<KEXStatsTreeDataItem>> items;
    items.reserve(4000000);
    rlimit limit = {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_AS, &limit));
    const rlimit unlimited = limit;
    // About 64 MiB more address space than the process has now: the items soon fill it.
    FILE* status = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(nullptr, status);
    unsigned long pages = 0;
    ASSERT_EQ(1, std::fscanf(status, "%lu", &pages));
    std::fclose(status);
    limit.rlim_cur = pages * 4096 + (64ul << 20);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_AS, &limit));
    bool ranOut = false;
    try
    {
      while (items.size() < items.capacity()) items.emplace_back(KEXStatsTreeDataItem_s::New("a text of more than 23 bytes"));
    }
    catch (const std::bad_alloc&)
    {
      ranOut = true;
    }
    ASSERT_EQ(0, ::setrlimit(RLIMIT_AS, &unlimited));
    EXPECT_TRUE(ranOut);
    // Once memory is back, items are made as before.
    items.clear();
    std::unique_ptr<KEXStatsTreeDataItem> item(KEXStatsTreeDataItem_d::New(1.5));
    double value = 0;
    EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*item, value));
    EXPECT_EQ(1.5, value);
  });
#endif
}

TEST(ItemPoolTest, AForkedChildMakesItemsWhileItsParentsThreadsWereMakingThem)
{
  // AddressSanitizer's own allocator, which then serves every item, can hang a child forked
  // while other threads allocate.
#if defined(KEXSTATS_BUILT_WITH_ASAN)
  GTEST_SKIP() << "the pool steps aside under AddressSanitizer";
#endif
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
