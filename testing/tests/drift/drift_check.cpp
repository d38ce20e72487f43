// A test program of the variant fixture: records the sum as its build computes it and checks
// it against its baseline with the testing companion, directories and variant from the
// environment. Exit status 0 for a pass, 1 for a failure; the check's message on stdout.
#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeUtilities.h"
#include "drift_sum.h"

#include <iostream>

int main()
{
  KEXStatsTreeDataTree tree;
  tree.AddChild(KEXStatsTreeDataItem_s::New("drift sum [mm]"));
  tree.AddChild(KEXStatsTreeDataItem_d::New(DriftSum(100000)));
  const kexstats::BaselineCheckResult result = kexstats::CheckAgainstBaseline(tree, "Drift.Sum.stats");
  std::cout << result.message;
  return result.passed ? 0 : 1;
}
