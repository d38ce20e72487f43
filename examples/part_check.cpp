// An example test program: records the measurements of a machined part as a statistics tree,
// writes it to the output directory and checks it against the stored baseline.
//
//   part_check [--regressed]
//
// Output goes to $ZUL_PQS_OUT; the baseline is read from $KEXStatsTree_InputPath (or
// $ZUL_PQS_IN). --regressed simulates a change in the part (a picked face recorded as a plain
// string, a different volume) so that the check fails and shows its report lines. Exits 0 when
// the tree matches its baseline and 1 otherwise.
#include "KEXStatsTreeUtilities.h"

#include <cstring>
#include <iostream>
#include <memory>

namespace
{
const char* const kStatsFileName = "part_measurements.stats";

struct Measurements
{
  double volume;
  bool pickedFaceAsText;
};

KEXStatsTreeDataItem_s* BoundingBox()
{
  KEXStatsTreeDataItem_s* box = KEXStatsTreeDataItem_s::New("bounding box [mm]");
  box->AddChild(KEXStatsTreeDataItem_d::New(120.0));
  box->AddChild(KEXStatsTreeDataItem_d::New(45.5));
  box->AddChild(KEXStatsTreeDataItem_d::New(30.25));
  return box;
}

void RecordMeasurements(KEXStatsTreeDataTree& ioRoot, const Measurements& iMeasured)
{
  ioRoot.AddChild(KEXStatsTreeDataItem_s::New("part: bracket-A42 | rev C"));
  ioRoot.AddChild(KEXStatsTreeDataItem_d::New(iMeasured.volume));
  ioRoot.AddChild(KEXStatsTreeDataItem_d::New(30917.0 / 3.0));
  ioRoot.AddChild(KEXStatsTreeDataItem_d::New(38));
  ioRoot.AddChild(KEXStatsTreeDataItem_d::New(96));
  ioRoot.AddChild(BoundingBox());
  if (iMeasured.pickedFaceAsText)
    ioRoot.AddChild(KEXStatsTreeDataItem_s::New("Face.12"));
  else
    ioRoot.AddChild(KEXStatsTreeDataItem_PickedObject::New("Face.12"));
  ioRoot.AddChild(KEXStatsTreeDataItem_PickedObject::New("Edge.7"));
}

bool WriteCurrent(KEXStatsTreeDataTree& ioRoot)
{
  KEXUnicodeString path;
  if (!KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName(kStatsFileName, path)) return false;
  std::cout << "writing " << path.ConvertToChar() << "\n";
  return ioRoot.WriteToFile(path) == 1;
}

std::unique_ptr<KEXStatsTreeDataTree> ReadBaseline()
{
  KEXUnicodeString path;
  if (!KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName(kStatsFileName, path)) return nullptr;
  std::cout << "reading baseline " << path.ConvertToChar() << "\n";
  return std::unique_ptr<KEXStatsTreeDataTree>(KEXStatsTreeDataTree::ReadFromFile(path));
}
} // namespace

int main(int argc, char** argv)
{
  const bool regressed = argc > 1 && std::strcmp(argv[1], "--regressed") == 0;
  const Measurements measured{regressed ? 12874.5 : 12873.5, regressed};

  KEXStatsTreeDataTree current;
  RecordMeasurements(current, measured);
  if (!WriteCurrent(current)) return 1;

  std::unique_ptr<KEXStatsTreeDataTree> baseline = ReadBaseline();
  const bool matches = baseline && current.IsSameAs(*baseline) == 1;
  std::cout << (matches ? "baseline check passed" : "baseline check FAILED") << std::endl;
  return matches ? 0 : 1;
}
