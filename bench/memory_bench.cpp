// Memory and time of the typed items: workload W built, freed and read at several scales, with
// the resident bytes per item of a read, and the ways a program keeps a few items for long
// (the library's pool beside plain heap blocks), each figure taken in a fresh process.
#include "member_access.h"
#include "scratch_dir.h"
#include "workload.h"

#include "KEXStatsTreeDataItemFactory.h"
#include "KEXUnicodeString.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Megabytes(double iBytes) { return iBytes / 1e6; }

// ---- plain heap items: what the typed items cost without the pool ----

// An item of the class Item whose blocks are the global heap's, whatever Item does.
template <class Item>
struct HeapItem : Item
{
  static void* operator new(std::size_t iSize) { return ::operator new(iSize); }
  static void operator delete(void* iBlock) { ::operator delete(iBlock); }

  static KEXStatsTreeDataItem* Made(const KEXString& iContent)
  {
    HeapItem* item = new HeapItem;
    ItemAccess::ReadContent(*item, iContent);
    return item;
  }
};

// Makes heap items for the type name Item has, from the moment it is constructed (the
// factory made last is asked first).
template <class Item>
struct HeapFactory : KEXStatsTreeDataItemFactory
{
  explicit HeapFactory(const char* iTypeName) : mTypeName(iTypeName) {}
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new HeapItem<Item>; }
  const KEXString TypeName() const override { return mTypeName; }

private:
  KEXString mTypeName;
};

void UseHeapItemsForReading()
{
  // Registered for the rest of the process, so never destroyed.
  new HeapFactory<KEXStatsTreeDataItem_s>("s");
  new HeapFactory<KEXStatsTreeDataItem_d>("d");
  new HeapFactory<KEXStatsTreeDataItem_PickedObject>("PickedObject");
}

// A group of iChildren items of W's kinds, from the pool or the heap.
KEXStatsTreeDataItem* Group(int iChildren, bool iHeap)
{
  KEXStatsTreeDataItem* group = iHeap ? HeapItem<KEXStatsTreeDataItem_s>::Made("group")
                                      : static_cast<KEXStatsTreeDataItem*>(KEXStatsTreeDataItem_s::New("group"));
  for (int child = 0; child < iChildren; ++child)
  {
    const KEXString label(BenchLabelText(child).c_str());
    switch (child % 3)
    {
    case 0:
      group->AddChild(iHeap ? HeapItem<KEXStatsTreeDataItem_d>::Made("2.5") : KEXStatsTreeDataItem_d::New(2.5));
      break;
    case 1:
      group->AddChild(iHeap ? HeapItem<KEXStatsTreeDataItem_s>::Made(label) : KEXStatsTreeDataItem_s::New(label));
      break;
    default:
      group->AddChild(iHeap ? HeapItem<KEXStatsTreeDataItem_PickedObject>::Made(label)
                            : KEXStatsTreeDataItem_PickedObject::New(label));
    }
  }
  return group;
}

// Takes the child at iPosition out of ioParent's children (the entry becomes null), so that
// deleting the parent leaves it alive.
KEXStatsTreeDataItem* Detached(KEXStatsTreeDataItem& ioParent, int iPosition)
{
  KEXRawCollPV& children = ItemAccess::ChildrenOf(ioParent);
  KEXStatsTreeDataItem* child = static_cast<KEXStatsTreeDataItem*>(children[iPosition]);
  children[iPosition] = nullptr;
  return child;
}

std::unique_ptr<KEXStatsTreeDataTree> Read(const std::string& iPath)
{
  std::unique_ptr<KEXStatsTreeDataTree> tree(KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iPath.c_str())));
  if (!tree) std::abort();
  return tree;
}

// ---- the runs, each in a process of its own; each prints its figures on one line ----

// W at iScale written to iPath.
void RunWrite(double iScale, const std::string& iPath)
{
  std::unique_ptr<KEXStatsTreeDataTree> tree(BuildKexTree(BenchShapeAt(iScale)));
  if (!tree->WriteToFile(KEXUnicodeString(iPath.c_str()))) std::abort();
}

// Build and free of W: milliseconds of each.
void RunBuild(double iScale)
{
  const Clock::time_point start = Clock::now();
  KEXStatsTreeDataTree* tree = BuildKexTree(BenchShapeAt(iScale));
  const double build = BenchMillisecondsSince(start);
  const Clock::time_point freeing = Clock::now();
  delete tree;
  std::printf("%.3f %.3f\n", build, BenchMillisecondsSince(freeing));
}

// Read of a file of iItems items: milliseconds, resident bytes per item at the peak over the
// process before the read, milliseconds to free the tree and resident bytes left after that.
void RunRead(const std::string& iPath, long iItems)
{
  const double before = BenchStatusBytes("VmRSS:");
  const Clock::time_point start = Clock::now();
  KEXStatsTreeDataTree* tree = Read(iPath).release();
  const double read = BenchMillisecondsSince(start);
  const double perItem = (BenchStatusBytes("VmHWM:") - before) / static_cast<double>(iItems);
  const Clock::time_point freeing = Clock::now();
  delete tree;
  const double freeTime = BenchMillisecondsSince(freeing);
  std::printf("%.3f %.2f %.3f %.0f\n", read, perItem, freeTime, BenchStatusBytes("VmRSS:") - before);
}

// The ways of keeping a few items, each run with pool items or plain heap items: peak and
// final resident memory over the process before the case, in bytes, with the items kept.
struct Kept
{
  std::mutex lock;
  std::vector<KEXStatsTreeDataItem*> items;

  void Keep(KEXStatsTreeDataItem* iItem)
  {
    const std::lock_guard<std::mutex> hold(lock);
    items.push_back(iItem);
  }
};

// Each of 2,000 test cases reads a 2,000-item baseline and keeps one summary item.
void KeepOnePerBaseline(const std::string& iBaseline, Kept& ioKept)
{
  for (int testCase = 0; testCase < 2000; ++testCase)
  {
    std::unique_ptr<KEXStatsTreeDataTree> tree = Read(iBaseline);
    ioKept.Keep(Detached(*static_cast<KEXStatsTreeDataItem*>(ItemAccess::ChildrenOf(*tree)[1]), 1));
  }
}

// 100 reads of a 30,000-item file, each keeping one item in 300.
void KeepOneIn300(const std::string& iFile, Kept& ioKept)
{
  for (int round = 0; round < 100; ++round)
  {
    std::unique_ptr<KEXStatsTreeDataTree> tree = Read(iFile);
    KEXRawCollPV& groups = ItemAccess::ChildrenOf(*tree);
    long seen = 0;
    for (int group = 1; group <= groups.Size(); ++group)
    {
      KEXStatsTreeDataItem& parent = *static_cast<KEXStatsTreeDataItem*>(groups[group]);
      for (int child = 1; child <= ItemAccess::ChildrenOf(parent).Size(); ++child)
        if (++seen % 300 == 0) ioKept.Keep(Detached(parent, child));
    }
  }
}

// 20,000 threads, one after another, each building a 100-item group and leaving one item.
void ThreadsLeaveOneEach(bool iHeap, Kept& ioKept)
{
  for (int thread = 0; thread < 20000; ++thread)
  {
    std::thread([&] {
      std::unique_ptr<KEXStatsTreeDataItem> group(Group(99, iHeap));
      ioKept.Keep(Detached(*group, 50));
    }).join();
  }
}

// 2,000 threads that make and free items, then more in a thread-exit destructor that runs
// after the pool's own end of the thread (it was constructed before the thread's first item).
void ItemsInThreadExitDestructors(bool iHeap)
{
  struct AtExit
  {
    bool heap = false;
    ~AtExit() { delete Group(99, heap); }
  };
  for (int thread = 0; thread < 2000; ++thread)
  {
    std::thread([iHeap] {
      static thread_local AtExit atExit;
      atExit.heap = iHeap;
      delete Group(99, iHeap);
    }).join();
  }
}

void RunCase(const std::string& iCase, bool iHeap, const std::string& iFile)
{
  if (iHeap) UseHeapItemsForReading();
  const double before = BenchStatusBytes("VmRSS:");
  Kept kept;
  if (iCase == "baseline")
    KeepOnePerBaseline(iFile, kept);
  else if (iCase == "one-in-300")
    KeepOneIn300(iFile, kept);
  else if (iCase == "threads")
    ThreadsLeaveOneEach(iHeap, kept);
  else
    ItemsInThreadExitDestructors(iHeap);
  std::printf("%.0f %.0f %zu\n", BenchStatusBytes("VmHWM:") - before, BenchStatusBytes("VmRSS:") - before, kept.items.size());
  for (KEXStatsTreeDataItem* item : kept.items) delete item;
}

// ---- the parent: runs every figure in a fresh process and prints the tables ----

std::string gProgram;
int gRuns = 5;
// A directory holding an earlier build of the library (of the same soname), whose figures are
// taken beside this build's in the same run; empty for this build alone.
std::string gEarlierLibrary;

// The library builds measured: this one, after the earlier one when there is one.
std::vector<std::string> Libraries()
{
  if (gEarlierLibrary.empty()) return {""};
  return {gEarlierLibrary, ""};
}

const char* NameOf(const std::string& iLibrary) { return iLibrary.empty() ? "this build" : "earlier"; }

// The numbers that a run of this program with iArguments prints, with the library found in
// iLibrary (empty: this build's); empty when the run failed.
std::vector<double> Run(const std::string& iArguments, const std::string& iLibrary = std::string())
{
  std::fflush(stdout);
  const std::string environment = iLibrary.empty() ? std::string() : "LD_LIBRARY_PATH='" + iLibrary + "' ";
  FILE* output = popen((environment + "'" + gProgram + "' --run " + iArguments).c_str(), "r");
  std::vector<double> numbers;
  if (!output) return numbers;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, output) != nullptr;
  const int status = pclose(output);
  if (!got || status != 0) return {};
  std::istringstream text(line);
  for (double number = 0; text >> number;) numbers.push_back(number);
  return numbers;
}

struct Spread
{
  std::vector<double> values;
  void Add(double iValue) { values.push_back(iValue); }
  double Min() const { return values.empty() ? NAN : *std::min_element(values.begin(), values.end()); }
  double Median() const { return BenchMedian(values); }
};

// The figures of one library build at one scale.
struct ScaleFigures
{
  Spread build, freeBuilt, read, perItem, freeRead, afterFree;
};

void ReportScale(double iScale, const ScratchDir& iScratch)
{
  const BenchShape shape = BenchShapeAt(iScale);
  const std::string file = iScratch.File("w.stats");
  Run("write " + std::to_string(iScale) + " '" + file + "'");
  const std::vector<std::string> libraries = Libraries();
  std::vector<ScaleFigures> figures(libraries.size());
  // Interleaved, so that a busy moment of the machine touches every figure alike.
  for (int run = 0; run < gRuns; ++run)
  {
    for (std::size_t library = 0; library < libraries.size(); ++library)
    {
      ScaleFigures& of = figures[library];
      const std::vector<double> built = Run("build " + std::to_string(iScale), libraries[library]);
      if (built.size() == 2)
      {
        of.build.Add(built[0]);
        of.freeBuilt.Add(built[1]);
      }
      const std::vector<double> readBack = Run("read '" + file + "' " + std::to_string(shape.Items()), libraries[library]);
      if (readBack.size() == 4)
      {
        of.read.Add(readBack[0]);
        of.perItem.Add(readBack[1]);
        of.freeRead.Add(readBack[2]);
        of.afterFree.Add(Megabytes(readBack[3]));
      }
    }
  }
  std::remove(file.c_str());
  for (std::size_t library = 0; library < libraries.size(); ++library)
  {
    const ScaleFigures& of = figures[library];
    std::printf("| %gx (%ld items), %s | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f | %.1f / %.1f | %.1f |\n",
                iScale, shape.Items(), NameOf(libraries[library]), of.build.Min(), of.build.Median(),
                of.freeBuilt.Min(), of.freeBuilt.Median(), of.read.Min(), of.read.Median(), of.freeRead.Min(),
                of.freeRead.Median(), of.perItem.Min(), of.perItem.Median(), of.afterFree.Median());
  }
}

void ReportCases(const ScratchDir& iScratch)
{
  const std::string baseline = iScratch.File("baseline.stats");
  const std::string large = iScratch.File("large.stats");
  // 2,003 and 30,031 items: W's shape with 2 and 30 groups.
  Run("write 0.002 '" + baseline + "'");
  Run("write 0.03 '" + large + "'");
  struct Case
  {
    const char* name;
    const char* description;
    std::string file;
  };
  const Case cases[] = {
      {"baseline", "2,000 test cases each read a 2,000-item baseline and keep one item", baseline},
      {"one-in-300", "100 reads of a 30,000-item file, each keeping 1 item in 300", large},
      {"threads", "20,000 threads, one after another, each leaving one item of 100", ""},
      {"thread-exit", "2,000 threads each making 100 items in a late thread-exit destructor", ""},
  };
  std::printf("\n| case | items kept | build | pool: peak / end MB | heap blocks: peak / end MB | pool / heap at the end |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Case& memoryCase : cases)
  {
    const std::string arguments = std::string(memoryCase.name) + " '" + memoryCase.file + "'";
    const std::vector<double> heap = Run("case heap " + arguments);
    for (const std::string& library : Libraries())
    {
      const std::vector<double> pool = Run("case pool " + arguments, library);
      if (pool.size() != 3 || heap.size() != 3)
      {
        std::printf("| %s | the case failed | %s |\n", memoryCase.description, NameOf(library));
        continue;
      }
      std::printf("| %s | %.0f | %s | %.2f / %.2f | %.2f / %.2f | %.2f |\n", memoryCase.description, pool[2],
                  NameOf(library), Megabytes(pool[0]), Megabytes(pool[1]), Megabytes(heap[0]), Megabytes(heap[1]),
                  pool[1] / std::max(heap[1], 4096.0));
    }
  }
}

int Child(int argc, char** argv)
{
  const std::string kind = argv[2];
  if (kind == "write" && argc == 5)
    RunWrite(std::atof(argv[3]), argv[4]);
  else if (kind == "build" && argc == 4)
    RunBuild(std::atof(argv[3]));
  else if (kind == "read" && argc == 5)
    RunRead(argv[3], std::atol(argv[4]));
  else if (kind == "case" && argc == 6)
    RunCase(argv[4], std::strcmp(argv[3], "heap") == 0, argv[5]);
  else
    return 2;
  return 0;
}
} // namespace

// Usage: kexstats_memory_bench [--runs N] [--scales 0.1,1,16] [--no-cases] [--earlier-library DIR]
// Each figure is measured in a new process of this program (--run ...), so that every run
// starts on a fresh heap; times are the minimum and median of N runs, interleaved. With DIR,
// every figure is also taken with the library found there (an earlier build of the same
// soname), run for run beside this build's.
int main(int argc, char** argv)
{
  if (argc >= 3 && std::strcmp(argv[1], "--run") == 0) return Child(argc, argv);
  char program[4096] = {};
  if (::readlink("/proc/self/exe", program, sizeof program - 1) <= 0) return 1;
  gProgram = program;
  std::vector<double> scales = {0.1, 1, 16};
  bool cases = true;
  for (int index = 1; index < argc; ++index)
  {
    if (std::strcmp(argv[index], "--runs") == 0 && index + 1 < argc)
      gRuns = std::max(1, std::atoi(argv[++index]));
    else if (std::strcmp(argv[index], "--scales") == 0 && index + 1 < argc)
    {
      scales.clear();
      std::istringstream list(argv[++index]);
      for (std::string item; std::getline(list, item, ',');) scales.push_back(std::atof(item.c_str()));
    }
    else if (std::strcmp(argv[index], "--no-cases") == 0)
      cases = false;
    else if (std::strcmp(argv[index], "--earlier-library") == 0 && index + 1 < argc)
      gEarlierLibrary = argv[++index];
  }
  const ScratchDir scratch;
  std::printf("Workload W, each figure min / median of %d fresh processes (ms, bytes per item; MB after free: median)\n\n",
              gRuns);
  std::printf("| W | build | free built tree | read | free read tree | resident B per item (read) | resident MB after free |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const double scale : scales) ReportScale(scale, scratch);
  if (cases) ReportCases(scratch);
  return 0;
}
