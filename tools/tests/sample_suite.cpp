// A test author's GoogleTest suite in miniature, for the tests of whole runs: eight checks with
// the testing companion, one passing by a tolerance, one failing below a typed item (where the
// library's check does not look), one of a program type that compares its own content, one
// whose timing the rules file beside the baselines lets through, the rest plain. Its
// environment makes a changed run (SAMPLE_SHIFT=1: every value moves a little), removes a test
// (SAMPLE_LEAVE_OUT=Mesh.Cone) or renames one (SAMPLE_RENAME=Mesh.Cone=Mesh.Cone2), as a real
// suite changes between runs.
#include "KEXStatsTreeGTest.h"
#include "KEXStatsTreeUtilities.h"

#include "tree_builders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
const TestTypeFactory<StrictItem> kStrictFactory;

bool Shifted()
{
  const char* shift = std::getenv("SAMPLE_SHIFT");
  return shift && std::string(shift) == "1";
}

KEXStatsTreeDataTree& Measured(KEXStatsTreeDataTree& ioTree, const char* iLabel, double iValue)
{
  ioTree.AddChild(KEXStatsTreeDataItem_s::New(iLabel));
  ioTree.AddChild(KEXStatsTreeDataItem_d::New(iValue));
  return ioTree;
}

// The checks, by the test's name within the suite.
void CubeCheck()
{
  KEXStatsTreeDataTree tree;
  kexstats::BaselineCheckOptions options;
  options.relTolerance = 1e-12;
  EXPECT_STATS_MATCH_BASELINE_WITH(Measured(tree, "volume", Shifted() ? 1.0 + 1e-14 : 1.0), kexstats::StatsFileNameForCurrentTest(),
                                   options);
}

void DeepCheck()
{
  KEXStatsTreeDataTree tree;
  KEXStatsTreeDataItem_d* area = KEXStatsTreeDataItem_d::New(6.0);
  // Below a number: the library's check does not look there; the whole-tree comparison does.
  area->AddChild(KEXStatsTreeDataItem_d::New(Shifted() ? 1.5 : 1.0));
  tree.AddChild(area);
  EXPECT_STATS_MATCH_BASELINE(tree, kexstats::StatsFileNameForCurrentTest());
}

// A timing, which changes from run to run: the rules file may let it through.
void TimedCheck(double iValue)
{
  KEXStatsTreeDataTree tree;
  Measured(Measured(tree, "size", iValue), "wall time [s]", Shifted() ? 2.5 : 2.0);
  EXPECT_STATS_MATCH_BASELINE(tree, kexstats::StatsFileNameForCurrentTest());
}

void StrictCheck()
{
  KEXStatsTreeDataTree tree;
  tree.AddChild(new StrictItem(Shifted() ? "rev 2" : "rev 1"));
  EXPECT_STATS_MATCH_BASELINE(tree, kexstats::StatsFileNameForCurrentTest());
}

void Plain(double iValue)
{
  KEXStatsTreeDataTree tree;
  EXPECT_STATS_MATCH_BASELINE(Measured(tree, "size", iValue), kexstats::StatsFileNameForCurrentTest());
}

class Check : public ::testing::Test
{
public:
  explicit Check(std::function<void()> iBody) : mBody(std::move(iBody)) {}
  void TestBody() override { mBody(); }

private:
  std::function<void()> mBody;
};

void Register(const std::string& iName, std::function<void()> iBody)
{
  const char* leftOut = std::getenv("SAMPLE_LEAVE_OUT");
  if (leftOut && iName == leftOut) return;
  std::string name = iName;
  const std::string rename = std::getenv("SAMPLE_RENAME") ? std::getenv("SAMPLE_RENAME") : "";
  if (rename.compare(0, iName.size() + 1, iName + "=") == 0) name = rename.substr(iName.size() + 1);
  const std::string suite = name.substr(0, name.find('.')), test = name.substr(name.find('.') + 1);
  ::testing::RegisterTest(suite.c_str(), test.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [iBody]() -> ::testing::Test* { return new Check(iBody); });
}
} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  Register("Mesh.Cube", CubeCheck);
  Register("Mesh.Deep", DeepCheck);
  Register("Mesh.Strict", StrictCheck);
  int value = 0;
  for (const char* name : {"Mesh.Sphere", "Mesh.Cone", "Mesh.Torus", "Mesh.Prism", "Mesh.Wedge"})
  {
    const double size = ++value;
    if (std::string(name) == "Mesh.Prism")
      Register(name, [size] { TimedCheck(size); });
    else
      Register(name, [size] { Plain(size); });
  }
  return RUN_ALL_TESTS();
}
