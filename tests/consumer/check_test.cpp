// A user's GoogleTest program in miniature, built against the installed package: checks a tree
// against its baseline with the testing companion, the file named after the test. The
// directories come from ZUL_PQS_OUT and KEXStatsTree_InputPath.
#include "KEXStatsTreeGTest.h"
#include "KEXStatsTreeUtilities.h"

#include <gtest/gtest.h>

TEST(ConsumerCheck, PartMatchesItsBaseline)
{
  KEXStatsTreeDataTree tree;
  tree.AddChild(KEXStatsTreeDataItem_s::New("volume [mm3]"));
  tree.AddChild(KEXStatsTreeDataItem_d::New(12873.5));
  EXPECT_STATS_MATCH_BASELINE(tree, kexstats::StatsFileNameForCurrentTest());
}
