// A module that a program without iostreams of its own loads at run time: it brings the library
// with it and prints one report line through it, as a test harness's plug-in would.
#include "KEXStatsTreeUtilities.h"

// Reads the stats file at iPath, which should not exist, so that the library prints the line
// for a file it cannot open. Returns 1 when the read failed as it should.
extern "C" __attribute__((visibility("default"))) int KexstatsPrintCouldNotOpen(const char* iPath)
{
  KEXStatsTreeDataTree* tree = KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iPath));
  delete tree;
  return tree == nullptr ? 1 : 0;
}
