// A user's GoogleTest suite wired into CTest with kexstats_discover_tests, built against the
// installed package: each test checks a tree against its baseline. CONSUMER_SHIFT=1 moves the
// box's height, which its check lets through by a tolerance.
#include "KEXStatsTreeGTest.h"
#include "KEXStatsTreeUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
bool Shifted()
{
  const char* shift = std::getenv("CONSUMER_SHIFT");
  return shift && std::string(shift) == "1";
}

KEXStatsTreeDataTree& Measured(KEXStatsTreeDataTree& ioTree, const char* iLabel, double iValue)
{
  ioTree.AddChild(KEXStatsTreeDataItem_s::New(iLabel));
  ioTree.AddChild(KEXStatsTreeDataItem_d::New(iValue));
  return ioTree;
}

TEST(Part, Cube)
{
  KEXStatsTreeDataTree tree;
  EXPECT_STATS_MATCH_BASELINE(Measured(tree, "volume [mm3]", 12873.5), kexstats::StatsFileNameForCurrentTest());
}

TEST(Part, Box)
{
  KEXStatsTreeDataTree tree;
  kexstats::BaselineCheckOptions options;
  options.relTolerance = 1e-12;
  EXPECT_STATS_MATCH_BASELINE_WITH(Measured(tree, "height [mm]", Shifted() ? 30.25 * (1 + 1e-13) : 30.25),
                                   kexstats::StatsFileNameForCurrentTest(), options);
}

TEST(Part, Sphere)
{
  KEXStatsTreeDataTree tree;
  EXPECT_STATS_MATCH_BASELINE(Measured(tree, "radius [mm]", 4.5), kexstats::StatsFileNameForCurrentTest());
}
} // namespace
