// Where a baseline check writes and reads: both paths from the workflow's one directory
// resolution, the refusal to compare a file with itself, and the command that accepts a
// current file.
#ifndef KEXSTATS_TESTING_CHECK_PATHS_H
#define KEXSTATS_TESTING_CHECK_PATHS_H

#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeVariants.h"

#include <string>

namespace kexstats
{
namespace check
{
struct CheckPaths
{
  workflow::Directories directories;
  std::string current;
  // The baseline compared with: the variant's file or the generic one.
  workflow::BaselineChoice baseline;
};

// The paths of iFileName in the directories of iOptions, or of the environment where an
// option is empty (see ResolveDirectories), with the baseline of the variant asked for (the
// option, else "KEXSTATS_VARIANT"). False, with what is wrong in oError, when iFileName is not
// a plain file name, the variant is no variant name, or neither an option nor the environment
// gives a baseline directory (the check would look for baselines wherever it runs).
bool ResolveCheckPaths(const std::string& iFileName, const BaselineCheckOptions& iOptions, CheckPaths& oPaths,
                       std::string& oError);

// The details of the failure of a check whose two paths are one file: where each directory
// came from and which variables or options to set.
std::string SameFileRefusal(const CheckPaths& iPaths);

// The shell command that promotes the current file to the baseline with the kexstats tool,
// with absolute directories so it works from anywhere and the variant of the check, creating
// the baseline directory first when it does not exist.
std::string AcceptCommand(const CheckPaths& iPaths, const std::string& iFileName);
} // namespace check
} // namespace kexstats

#endif
