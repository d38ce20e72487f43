// An example test program: records the measurements of a machined part as a statistics tree
// and checks it against the stored baseline with the testing companion.
//
//   part_check [--regressed]
//
// The current file goes to $ZUL_PQS_OUT; the baseline is read from $KEXStatsTree_InputPath (or
// $ZUL_PQS_IN). --regressed simulates a change in the part (a different volume and box height,
// a picked face recorded as a plain string) so that the check fails and shows its report.
// Exits 0 when the tree matches its baseline and 1 otherwise.
//
// The library's check compares the root's children and the value of each, never what lies
// below an s, d or PickedObject item. So every measurement is a child of the root, each after
// an s item that names it: the check covers every value, and a difference report names each
// value by the label before it.
#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeUtilities.h"

#include <cstring>
#include <iostream>

namespace
{
const char* const kStatsFileName = "part_measurements.stats";

struct Measurements
{
  double volume;
  double boxHeight;
  bool pickedFaceAsText;
};

void AddNumber(KEXStatsTreeDataTree& ioRoot, const char* iLabel, double iValue)
{
  ioRoot.AddChild(KEXStatsTreeDataItem_s::New(iLabel));
  ioRoot.AddChild(KEXStatsTreeDataItem_d::New(iValue));
}

void RecordMeasurements(KEXStatsTreeDataTree& ioRoot, const Measurements& iMeasured)
{
  ioRoot.AddChild(KEXStatsTreeDataItem_s::New("part: bracket-A42 | rev C"));
  AddNumber(ioRoot, "volume [mm3]", iMeasured.volume);
  AddNumber(ioRoot, "surface area [mm2]", 30917.0 / 3.0);
  AddNumber(ioRoot, "faces", 38);
  AddNumber(ioRoot, "edges", 96);
  AddNumber(ioRoot, "bounding box length [mm]", 120.0);
  AddNumber(ioRoot, "bounding box width [mm]", 45.5);
  AddNumber(ioRoot, "bounding box height [mm]", iMeasured.boxHeight);
  ioRoot.AddChild(KEXStatsTreeDataItem_s::New("picked face"));
  if (iMeasured.pickedFaceAsText)
    ioRoot.AddChild(KEXStatsTreeDataItem_s::New("Face.12"));
  else
    ioRoot.AddChild(KEXStatsTreeDataItem_PickedObject::New("Face.12"));
  ioRoot.AddChild(KEXStatsTreeDataItem_s::New("picked edge"));
  ioRoot.AddChild(KEXStatsTreeDataItem_PickedObject::New("Edge.7"));
}
} // namespace

int main(int argc, char** argv)
{
  const bool regressed = argc > 1 && std::strcmp(argv[1], "--regressed") == 0;
  const Measurements measured = regressed ? Measurements{12874.5, 30.75, true} : Measurements{12873.5, 30.25, false};

  KEXStatsTreeDataTree current;
  RecordMeasurements(current, measured);
  const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(current, kStatsFileName);
  std::cout << result.message << (result.passed ? "baseline check passed: " : "baseline check FAILED: ") << result.currentPath
            << " against " << result.baselinePath << std::endl;
  return result.passed ? 0 : 1;
}
