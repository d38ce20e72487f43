// Allocation failures injected at every allocation of building, reading, writing, comparing and
// deleting trees, with a caller that catches exceptions: nothing leaks, no file is left open,
// nothing crashes, and the std::bad_alloc reaches the caller (or the operation ends as it would
// have). Deleting allocates nothing at all. Replaces the global operator new: its own program.
#include "KEXStatsTreeUtilities.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <streambuf>
#include <string>

namespace
{
// The counting allocator: while armed, counts allocations and throws at the failAt-th one
// (0: never); always counts the blocks alive, so that a leak shows without a leak checker.
struct AllocationCounter
{
  bool armed = false;
  long allocations = 0;
  long failAt = 0;
  long alive = 0;
};

AllocationCounter gCounter;

void* CountedAllocation(std::size_t iSize)
{
  if (gCounter.armed && ++gCounter.allocations == gCounter.failAt) throw std::bad_alloc();
  void* block = std::malloc(iSize == 0 ? 1 : iSize);
  if (!block) throw std::bad_alloc();
  ++gCounter.alive;
  return block;
}

void CountedRelease(void* iBlock) noexcept
{
  if (!iBlock) return;
  --gCounter.alive;
  std::free(iBlock);
}
} // namespace

void* operator new(std::size_t iSize) { return CountedAllocation(iSize); }
void* operator new[](std::size_t iSize) { return CountedAllocation(iSize); }
void operator delete(void* iBlock) noexcept { CountedRelease(iBlock); }
void operator delete[](void* iBlock) noexcept { CountedRelease(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { CountedRelease(iBlock); }
void operator delete[](void* iBlock, std::size_t) noexcept { CountedRelease(iBlock); }

namespace
{
// Report lines go nowhere, without allocating: a capture's buffer would grow.
class DiscardingBuffer : public std::streambuf
{
protected:
  int overflow(int iByte) override { return traits_type::not_eof(iByte); }
};

// A tree deep and wide enough for every growing list to grow more than once, with all item
// types, escapes and, unless it is to be read back, a root nested as a child (no factory reads
// one). Built as a program would: each item handed to its parent as soon as it is made, so
// that an exception leaves nothing without an owner.
std::unique_ptr<KEXStatsTreeDataTree> SampleTree(const char* iLastString, bool iNestedRoot = true)
{
  std::unique_ptr<KEXStatsTreeDataTree> root(new KEXStatsTreeDataTree);
  KEXStatsTreeDataItem* item = root.get();
  for (int level = 0; level < 12; ++level)
  {
    for (int side = 0; side < 6; ++side) item->AddChild(KEXStatsTreeDataItem_d::New(side + 0.25));
    item->AddChild(KEXStatsTreeDataItem_PickedObject::New("Face.12"));
    KEXStatsTreeDataItem* next = KEXStatsTreeDataItem_s::New("level|with\\escapes");
    item->AddChild(next);
    item = next;
  }
  KEXStatsTreeDataItem* last = root.get();
  if (iNestedRoot)
  {
    last = new KEXStatsTreeDataTree;
    root->AddChild(last);
  }
  last->AddChild(KEXStatsTreeDataItem_s::New(iLastString));
  return root;
}

// The descriptors the process holds open, so that a file left open by a failure shows too.
int OpenDescriptors()
{
  int count = 0;
  if (DIR* directory = ::opendir("/proc/self/fd"))
  {
    while (::readdir(directory)) ++count;
    ::closedir(directory);
  }
  return count;
}

struct Operation
{
  const char* description;
  // Gives the operation's result; checked only once injection is off again, since a check
  // allocates. Runs once without injection first, so that what is made once per process exists.
  std::function<int()> run;
  // The result without injection.
  int result;
};

// Fails the 1st, 2nd, ... allocation of the operation until it completes without reaching
// the failing one; returns the number of allocation points injected.
long InjectEveryFailure(const Operation& iOperation)
{
  const int expected = iOperation.run();
  EXPECT_EQ(iOperation.result, expected) << "without injection";
  long injected = 0;
  for (long failAt = 1;; ++failAt)
  {
    const long aliveBefore = gCounter.alive;
    const int descriptorsBefore = OpenDescriptors();
    gCounter.allocations = 0;
    gCounter.failAt = failAt;
    bool threw = false;
    int result = expected;
    try
    {
      gCounter.armed = true;
      result = iOperation.run();
      gCounter.armed = false;
    }
    catch (const std::bad_alloc&)
    {
      gCounter.armed = false;
      threw = true;
    }
    const bool reached = gCounter.allocations >= failAt;
    EXPECT_EQ(aliveBefore, gCounter.alive) << "blocks leaked when allocation " << failAt << " failed";
    EXPECT_EQ(descriptorsBefore, OpenDescriptors()) << "files left open when allocation " << failAt << " failed";
    if (!threw)
    {
      EXPECT_EQ(expected, result) << "allocation " << failAt << " failed";
    }
    if (!reached) return injected;
    ++injected;
    EXPECT_TRUE(threw) << "allocation " << failAt << " failed without the exception reaching the caller";
  }
}

class AllocationFaultTest : public ::testing::Test
{
protected:
  AllocationFaultTest() : mSavedCout(std::cout.rdbuf(&mDiscard)) {}
  ~AllocationFaultTest() override
  {
    std::cout.rdbuf(mSavedCout);
    std::cout.clear();
  }

  ScratchDir mScratch;

private:
  DiscardingBuffer mDiscard;
  std::streambuf* mSavedCout;
};

TEST_F(AllocationFaultTest, EveryOperationLeavesNothingBehindAndPassesTheFailureOn)
{
  const std::string written = mScratch.File("written.stats");
  const std::string sample = mScratch.File("sample.stats");
  const std::string broken = mScratch.File("broken.stats");
  ASSERT_EQ(1, SampleTree("last", false)->WriteToFile(sample.c_str()));
  // Ends with a type name that no factory takes, three levels down.
  WriteBytes(broken, "top|\ns|a|\n\ts|b|\n\t\td|1.5|\n\t\t\tnobody|x|");
  const std::unique_ptr<KEXStatsTreeDataTree> current = SampleTree("last");
  const std::unique_ptr<KEXStatsTreeDataTree> readable = SampleTree("last", false);
  const std::unique_ptr<KEXStatsTreeDataTree> same = SampleTree("last");
  const std::unique_ptr<KEXStatsTreeDataTree> different = SampleTree("other");
  const std::unique_ptr<KEXStatsTreeDataTree> wider = SampleTree("last");
  wider->AddChild(KEXStatsTreeDataItem_s::New("extra"));
  // As many children as the sample's root, every one of another type than the sample's.
  const std::unique_ptr<KEXStatsTreeDataTree> retyped(new KEXStatsTreeDataTree);
  for (int index = 0; index < 7; ++index) retyped->AddChild(KEXStatsTreeDataItem_s::New("s"));
  retyped->AddChild(KEXStatsTreeDataItem_d::New(1.0));
  retyped->AddChild(KEXStatsTreeDataItem_d::New(2.0));

  const Operation operations[] = {
      {"building and deleting a tree", [] { return SampleTree("last") ? 1 : 0; }, 1},
      {"writing a tree", [&] { return current->WriteToFile(written.c_str()) + 0; }, 1},
      {"reading a tree",
       [&] {
         const std::unique_ptr<KEXStatsTreeDataTree> tree(KEXStatsTreeDataTree::ReadFromFile(sample.c_str()));
         return tree && tree->IsSameAs(*readable) ? 1 : 0;
       },
       1},
      {"reading a file that fails three levels down",
       [&] { return KEXStatsTreeDataTree::ReadFromFile(broken.c_str()) ? 1 : 0; }, 0},
      {"comparing equal trees", [&] { return current->IsSameAs(*same) + 0; }, 1},
      {"comparing different trees", [&] { return current->IsSameAs(*different) + 0; }, 0},
      {"comparing with a tree of another child count", [&] { return current->IsSameAs(*wider) + 0; }, 0},
      {"comparing with a tree of other types", [&] { return current->IsSameAs(*retyped) + 0; }, 0},
  };
  for (const Operation& operation : operations)
  {
    SCOPED_TRACE(operation.description);
    const long injected = InjectEveryFailure(operation);
    EXPECT_GT(injected, 0) << "the operation allocated nothing to fail";
    std::cerr << operation.description << ": " << injected << " allocation points injected\n";
  }
}

TEST_F(AllocationFaultTest, DeletingATreeAllocatesNothing)
{
  struct Row
  {
    const char* description;
    std::function<KEXStatsTreeDataItem*()> build;
  };
  const Row rows[] = {
      {"the sample tree", [] { return static_cast<KEXStatsTreeDataItem*>(SampleTree("last").release()); }},
      {"a tree read from a file",
       [this]() -> KEXStatsTreeDataItem* {
         const std::string path = mScratch.File("read.stats");
         if (!SampleTree("last", false)->WriteToFile(path.c_str())) return nullptr;
         return KEXStatsTreeDataTree::ReadFromFile(path.c_str());
       }},
      {"a comb whose every level leaves a sibling for later",
       []() -> KEXStatsTreeDataItem* {
         KEXStatsTreeDataItem* top = KEXStatsTreeDataItem_s::New("top");
         KEXStatsTreeDataItem* item = top;
         for (int level = 0; level < 1000; ++level)
         {
           KEXStatsTreeDataItem* deeper = KEXStatsTreeDataItem_s::New("deeper");
           item->AddChild(deeper);
           item->AddChild(KEXStatsTreeDataItem_d::New(level));
           item = deeper;
         }
         return top;
       }},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.description);
    KEXStatsTreeDataItem* tree = row.build();
    ASSERT_NE(nullptr, tree);
    gCounter.allocations = 0;
    gCounter.failAt = 1;
    gCounter.armed = true;
    delete tree;
    gCounter.armed = false;
    EXPECT_EQ(0, gCounter.allocations);
  }
}
} // namespace
