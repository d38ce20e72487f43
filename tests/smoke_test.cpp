// A first look at the whole path: the worked example written, its bytes, and read back equal.
#include "KEXStatsTreeUtilities.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Smoke, WorkedExample)
{
  ScratchDir scratch;
  const std::string path = scratch.File("smoke.stats");
  KEXStatsTreeDataTree root;
  KEXStatsTreeDataItem_s* s = KEXStatsTreeDataItem_s::New("a|b\\c");
  s->AddChild(KEXStatsTreeDataItem_d::New(1.5));
  root.AddChild(s);
  root.AddChild(KEXStatsTreeDataItem_PickedObject::New("Face.3"));
  // Only reading sets a root's content, so this root's content is empty.
  ASSERT_EQ(1, root.WriteToFile(path.c_str()));
  EXPECT_EQ("|\ns|a\\|b\\\\c|\n\td|1.5|||\nPickedObject|Face.3|||\n", ReadBytes(path));
  std::unique_ptr<KEXStatsTreeDataTree> back(KEXStatsTreeDataTree::ReadFromFile(path.c_str()));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(1, root.IsSameAs(*back));
}
