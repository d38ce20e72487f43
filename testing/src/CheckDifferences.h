// The baseline check's use of the difference engine: its options as the engine takes them,
// and how children were paired, for the message.
#ifndef KEXSTATS_TESTING_CHECK_DIFFERENCES_H
#define KEXSTATS_TESTING_CHECK_DIFFERENCES_H

#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeDiff.h"

#include <string>

namespace kexstats
{
namespace check
{
// The engine's tolerance and ignored paths for the check's options. False, with what is wrong
// in oError, for a tolerance that is negative or not finite, or an ignored path that is not a
// position path.
bool ToDiffOptions(const BaselineCheckOptions& iOptions, DiffOptions& oOptions, std::string& oError);

// How children were paired, for the heading of the list of differences.
std::string DescribePairing(const DiffResult& iResult);
} // namespace check
} // namespace kexstats

#endif
