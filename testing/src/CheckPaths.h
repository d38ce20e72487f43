// Where a baseline check writes and reads: both paths, where each directory came from, the
// refusal to compare a file with itself, and the command that accepts a current file.
#ifndef KEXSTATS_TESTING_CHECK_PATHS_H
#define KEXSTATS_TESTING_CHECK_PATHS_H

#include "KEXStatsTreeBaselineCheck.h"

#include <string>

namespace kexstats
{
namespace check
{
struct CheckPaths
{
  std::string current;
  std::string baseline;
  // What gave each directory ("ZUL_PQS_OUT=/out", "outputDirectory '/out'", "ZUL_PQS_OUT not set").
  std::string currentSource;
  std::string baselineSource;
  bool fromEnvironment = false; // at least one directory came from the environment
};

// The paths of iFileName, each from its option directory joined with the foundation layer's
// join, or, when that option is empty, from the library's own path function. False, with
// what failed in oError, when iFileName is not a plain file name or a join fails.
bool ResolveCheckPaths(const std::string& iFileName, const BaselineCheckOptions& iOptions, CheckPaths& oPaths,
                       std::string& oError);

// True when both paths name one file: the same path once symbolic links, "." and ".." are
// resolved, or the same file on disk (a hard link). Paths of files that do not exist yet are
// compared through their directories.
bool AreSameFile(const std::string& iFirst, const std::string& iSecond);

// The details of the failure of a check whose two paths are one file: where each directory
// came from and which variables or options to set.
std::string SameFileRefusal(const CheckPaths& iPaths);

// The shell command that promotes the current file to the baseline with the kexstats tool,
// with absolute directories so it works from anywhere, creating the baseline directory first
// when it does not exist.
std::string AcceptCommand(const CheckPaths& iPaths, const std::string& iFileName);
} // namespace check
} // namespace kexstats

#endif
