// The baseline check's use of the difference engine: its options as the engine takes them,
// and the differences as lines for a person.
#ifndef KEXSTATS_TESTING_CHECK_DIFFERENCES_H
#define KEXSTATS_TESTING_CHECK_DIFFERENCES_H

#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeDiff.h"

#include <string>

namespace kexstats
{
namespace check
{
// A tolerance as the check's messages write it ("%g").
std::string NumberText(double iValue);

// The engine's options for the check's. False, with what is wrong in oError, for a tolerance
// that is negative or not finite, or an ignored path that is not a position path.
bool ToDiffOptions(const BaselineCheckOptions& iOptions, DiffOptions& oOptions, std::string& oError);

// The engine's line for the difference (see DescribeDifference), with a note when an option
// let it through.
std::string DescribeCheckedDifference(const Difference& iDifference);

// How children were paired, for the heading of the list of differences.
std::string DescribePairing(const DiffResult& iResult);
} // namespace check
} // namespace kexstats

#endif
