// The numbers of a baseline over its committed versions: each value followed from version to
// version by its label and its place under that label (see LabelledNumbers), with every change
// that a commit accepted, and how far the changes have taken it from where it started.
#ifndef KEXSTATS_TOOL_VALUE_HISTORY_H
#define KEXSTATS_TOOL_VALUE_HISTORY_H

#include "BaselineRepository.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kexstats_tool
{
// One accepted change of a value: the version (an index into FileHistory::versions) whose
// commit made it, the value before and after, and two signed relative sizes (see
// RelativeDifference), positive for a rise: of this change, and of the value now against the
// value it started from. Not a number where a side is not finite.
struct ValueChange
{
  std::size_t version = 0;
  double before = 0;
  double after = 0;
  double change = 0;
  double cumulative = 0;
};

struct ValueHistory
{
  std::string label; // raw; "" for a number with no label
  long ordinal = 0;  // its place among the numbers of its label
  // Whether other numbers share its label, so that people need the ordinal to tell it apart.
  bool sharedLabel = false;
  // Its path in the last version that holds it.
  std::string path;
  // The value it started from, in the version it first appears in.
  std::size_t startVersion = 0;
  double start = 0;
  std::vector<ValueChange> changes;
};

struct FileHistory
{
  std::vector<FileVersion> versions;
  // In the order of the last version that reads (values it no longer holds after them, in
  // the order they were first met).
  std::vector<ValueHistory> values;
  // The versions that do not read as stats files: their index, and why (raw). They are
  // passed over: the next version is compared with the last one that read.
  std::vector<std::pair<std::size_t, std::string>> unreadable;
};

// Follows every number of the file iName (for messages, e.g. "base/Mesh.stats") through
// iVersions (oldest first, as BaselineRepository::Versions gives them); a value starts in the
// first version that reads and holds it. Takes std::cout while the library reads.
FileHistory FollowValues(const std::string& iName, std::vector<FileVersion> iVersions);

// What the report asks of the history of one baseline file: the numbers at iItemPaths of the
// baseline at iBaselinePath, as it is on disk now.
struct ChartRequest
{
  std::string baselinePath;
  std::vector<std::string> itemPaths;
};

// The history charts of one baseline file: the versions they go through (short commit id and
// time), and for each number asked for that the history follows, its points: the version
// where it started and each where a change was accepted (an index into versions), with its
// value then.
struct FileCharts
{
  std::vector<std::pair<std::string, std::int64_t>> versions;
  std::map<std::string, std::vector<std::pair<std::size_t, double>>> points;
};

// The charts of each request from the git history of the baseline directory
// iBaselineDirectory, from the last iMostPerFile versions of each file. Nothing, and "", when
// the directory is in no git repository; what failed otherwise.
std::string NumberHistories(const std::string& iBaselineDirectory, const std::vector<ChartRequest>& iRequests,
                            std::size_t iMostPerFile, std::vector<FileCharts>& oCharts);

// A value's name for people: its path, then its label quoted and escaped in brackets and, when
// other numbers share the label, its place under it: `/3 ("volume [mm3]")`,
// `/5/2 ("values" #2)`, `/1`.
std::string ValueName(const ValueHistory& iValue);
} // namespace kexstats_tool

#endif
