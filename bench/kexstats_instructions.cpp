// One read or one write of workload W at 0.1x and nothing else around it, for counting the
// operation's instructions under callgrind (bench/instruction_budget.sh). Prints the size of
// the stats file in bytes.
// Usage: kexstats_instructions read | write
#include "scratch_dir.h"
#include "workload.h"

#include "KEXUnicodeString.h"

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
  const bool reading = argc == 2 && std::strcmp(argv[1], "read") == 0;
  if (!reading && !(argc == 2 && std::strcmp(argv[1], "write") == 0))
  {
    std::fprintf(stderr, "usage: kexstats_instructions read | write\n");
    return 2;
  }
  const ScratchDir scratch;
  const std::string path = scratch.File("w.stats");
  const KEXUnicodeString filePath(path.c_str());
  std::unique_ptr<KEXStatsTreeDataTree> tree(BuildKexTree(BenchShapeAt(0.1)));
  // The operation counted: KEXStatsTreeDataTree::ReadFromFile or WriteToFile, once.
  if (!tree->WriteToFile(filePath)) return 1;
  if (reading)
  {
    std::unique_ptr<KEXStatsTreeDataTree> back(KEXStatsTreeDataTree::ReadFromFile(filePath));
    if (!back) return 1;
  }
  std::printf("%zu\n", ReadBytes(path).size());
  return 0;
}
