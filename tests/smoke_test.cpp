#include "KEXStatsTreeUtilities.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
TEST(Smoke, WorkedExample) {
  KEXStatsTreeDataTree root;
  KEXStatsTreeDataItem_s* s = KEXStatsTreeDataItem_s::New("a|b\\c");
  s->AddChild(KEXStatsTreeDataItem_d::New(1.5));
  root.AddChild(s);
  root.AddChild(KEXStatsTreeDataItem_PickedObject::New("Face.3"));
  // root content must be Demo: only ReadItsOwnContent sets it, so go through a file.
  ASSERT_EQ(1, root.WriteToFile("/tmp/kex_smoke.txt"));
  std::ifstream in("/tmp/kex_smoke.txt", std::ios::binary); std::stringstream ss; ss << in.rdbuf();
  EXPECT_EQ("|\ns|a\\|b\\\\c|\n\td|1.5|||\nPickedObject|Face.3|||\n", ss.str());
  KEXStatsTreeDataTree* back = KEXStatsTreeDataTree::ReadFromFile("/tmp/kex_smoke.txt");
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(1, root.IsSameAs(*back));
  delete back;
}
