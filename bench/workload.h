// The benchmark workload W and the measuring helpers that the benchmark programs share:
// building W with the library, walking two trees pair by pair, heap use and resident memory,
// the cost of a child process, and reading a benchmark's options.
#ifndef KEXSTATS_BENCH_WORKLOAD_H
#define KEXSTATS_BENCH_WORKLOAD_H

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeDataTree.h"
#include "KEXString.h"
#include "member_access.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Workload W: a root "bench" with `groups` "s" children "group-<i>", each with `perGroup`
// children chosen by j % 3: a "d" of (i * 1000 + j) / 7.0, an "s" "label-<j>" or a
// "PickedObject" "Face.<j>". At 1x groups = perGroup = 1000.
struct BenchShape
{
  int groups;
  int perGroup;

  long Items() const { return 1L + groups + static_cast<long>(groups) * perGroup; }
};

inline double BenchDoubleValue(int iGroup, int iChild) { return (iGroup * 1000.0 + iChild) / 7.0; }

inline std::string BenchGroupText(int iGroup) { return "group-" + std::to_string(iGroup); }
inline std::string BenchLabelText(int iChild) { return "label-" + std::to_string(iChild); }
inline std::string BenchFaceText(int iChild) { return "Face." + std::to_string(iChild); }

// The shape scaled by `scale` in item count: 0.1x and 4x scale the number of groups, so the
// depth and the size of each list stay those of W.
inline BenchShape BenchShapeAt(double iScale)
{
  return BenchShape{static_cast<int>(1000 * iScale + 0.5), 1000};
}

// The children of W's group iGroup, added to ioGroup with the library's own New and AddChild.
inline void AddBenchGroupChildren(KEXStatsTreeDataItem& ioGroup, int iGroup, int iPerGroup)
{
  for (int child = 0; child < iPerGroup; ++child)
  {
    switch (child % 3)
    {
    case 0: ioGroup.AddChild(KEXStatsTreeDataItem_d::New(BenchDoubleValue(iGroup, child))); break;
    case 1: ioGroup.AddChild(KEXStatsTreeDataItem_s::New(KEXString(BenchLabelText(child).c_str()))); break;
    default: ioGroup.AddChild(KEXStatsTreeDataItem_PickedObject::New(KEXString(BenchFaceText(child).c_str())));
    }
  }
}

// W built with the library's own New and AddChild; the caller deletes it.
inline KEXStatsTreeDataTree* BuildKexTree(const BenchShape& iShape)
{
  // The root's content is protected: a tree that reads "bench|" as its content field sets it.
  struct Root : KEXStatsTreeDataTree
  {
    explicit Root(const char* iContent) { _TreeContent = iContent; }
  };
  KEXStatsTreeDataTree* root = new Root("bench");
  for (int group = 0; group < iShape.groups; ++group)
  {
    KEXStatsTreeDataItem_s* groupItem = KEXStatsTreeDataItem_s::New(KEXString(BenchGroupText(group).c_str()));
    AddBenchGroupChildren(*groupItem, group, iShape.perGroup);
    root->AddChild(groupItem);
  }
  return root;
}

// Compares two trees item by item, as a JSON library's == does: the library's IsSameAs on
// every pair (the root's compares the child counts and the groups), then the same below
// each group, whose own IsSameAs does not descend. 1 when every pair matched.
inline bool KexTreesEqual(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline)
{
  if (!iCurrent.IsSameAs(iBaseline)) return false;
  KEXRawCollPV& currentGroups = ItemAccess::ChildrenOf(iCurrent);
  KEXRawCollPV& baselineGroups = ItemAccess::ChildrenOf(iBaseline);
  bool equal = true;
  for (int group = 1; group <= currentGroups.Size(); ++group)
  {
    KEXRawCollPV& current = ItemAccess::ChildrenOf(*static_cast<KEXStatsTreeDataItem*>(currentGroups[group]));
    KEXRawCollPV& baseline = ItemAccess::ChildrenOf(*static_cast<KEXStatsTreeDataItem*>(baselineGroups[group]));
    if (current.Size() != baseline.Size()) return false;
    for (int child = 1; child <= current.Size(); ++child)
    {
      KEXStatsTreeDataItem& item = *static_cast<KEXStatsTreeDataItem*>(current[child]);
      if (!item.IsSameAs(*static_cast<KEXStatsTreeDataItem*>(baseline[child]))) equal = false;
    }
  }
  return equal;
}

// A field of /proc/self/status in bytes (VmRSS: resident now, VmHWM: resident at the peak,
// VmData: private memory mapped, the heap included); NaN when it cannot be read.
inline double BenchStatusBytes(const char* iField)
{
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return NAN;
  char line[256];
  double value = NAN;
  const std::size_t length = std::strlen(iField);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, iField, length) == 0) value = std::atof(line + length) * 1024;
  std::fclose(status);
  return value;
}

// Bytes of heap in use, small blocks and mapped large ones, with the allocator's own overhead,
// and the memory mapped beside the heap (the library's item pool maps its slabs itself): what a
// tree really costs, whatever allocator a library uses underneath. A pool's memory shows as it
// is first mapped, so a tree is measured in a process that has made none before.
inline std::size_t BenchHeapInUse()
{
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + static_cast<std::size_t>(BenchStatusBytes("VmData:")) - info.arena;
}

// The process's peak resident memory so far, in bytes.
inline std::size_t BenchPeakResident()
{
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// The middle one of iValues (the upper of the two middle ones of an even count); NaN when
// there is none.
inline double BenchMedian(std::vector<double> iValues)
{
  if (iValues.empty()) return NAN;
  std::sort(iValues.begin(), iValues.end());
  return iValues[iValues.size() / 2];
}

inline double BenchMillisecondsSince(std::chrono::steady_clock::time_point iStart)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - iStart).count();
}

// What a child process cost: its wall time, its processor time (user and system) and peak
// resident memory with those of the processes it waited for, and its exit status (-1 when it
// did not exit normally).
struct BenchChildMeasure
{
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKilobytes = 0;
  int exitStatus = -1;
};

// Forks a child that runs iInChild, which must end it (exec or _exit), and waits for it.
template <typename InChild>
BenchChildMeasure BenchMeasureChild(InChild iInChild)
{
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0)
  {
    iInChild();
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  ::wait4(child, &status, 0, &usage);
  BenchChildMeasure measure;
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.peakKilobytes = usage.ru_maxrss;
  measure.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  measure.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return measure;
}

// Reads the command line's "--name value" pairs in order: iOption(name, value) takes one and
// says whether it knows the name. Throws std::invalid_argument for a name it does not know; a
// last name without a value is left out.
template <typename Option>
void BenchReadOptions(int argc, char** argv, Option iOption)
{
  for (int index = 1; index + 1 < argc; index += 2)
    if (!iOption(std::string(argv[index]), std::string(argv[index + 1])))
      throw std::invalid_argument(std::string("unknown option ") + argv[index]);
}

#endif
