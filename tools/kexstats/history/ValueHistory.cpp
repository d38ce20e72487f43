// Following each number of a baseline through its committed versions.
#include "ValueHistory.h"

#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeTextEscape.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace kexstats_tool
{
namespace
{
using Key = std::pair<std::string, long>; // label, ordinal

// The relative size of the move from iFrom to iTo, negative for a fall.
double SignedChange(double iTo, double iFrom)
{
  // The size comes from the library's own measure and only the sign is added here. Equal values
  // take the second branch and keep it as it is.
  const double size = kexstats::RelativeDifference(iTo, iFrom);
  return iTo < iFrom ? -size : size;
}
} // namespace

FileHistory FollowValues(const std::string& iName, std::vector<FileVersion> iVersions)
{
  FileHistory history;
  history.versions = std::move(iVersions);
  std::map<Key, std::size_t> known; // each value's index in history.values
  std::vector<Key> lastOrder;
  // The index of a version is what starts, changes and unreadable entries refer to, so versions
  // must stay in this order, oldest first, and none may be dropped.
  for (std::size_t at = 0; at < history.versions.size(); ++at)
  {
    const FileVersion& version = history.versions[at];
    kexstats::workflow::TreePtr tree;
    const kexstats::workflow::Outcome parsed =
      kexstats::workflow::ParseStatsBytes(version.shortCommit + ":" + iName, version.bytes, tree);
    if (!parsed.Ok())
    {
      // An unreadable version keeps its index but touches no value, so the next readable one is
      // compared with the last readable one before it.
      history.unreadable.emplace_back(at, parsed.Sentence());
      continue;
    }
    const std::vector<kexstats::LabelledNumber> numbers = kexstats::LabelledNumbers(*tree);
    std::map<std::string, long> perLabel;
    // Later numbers overwrite earlier ones, so each label ends with the ordinal of its last
    // number; above 1 means that several numbers share it.
    for (const kexstats::LabelledNumber& number : numbers) perLabel[number.label] = number.ordinal;
    // Cleared only after a successful parse, so that the order used for sorting is that of the
    // last readable version.
    lastOrder.clear();
    for (const kexstats::LabelledNumber& number : numbers)
    {
      const Key key(number.label, number.ordinal);
      lastOrder.push_back(key);
      const auto found = known.find(key);
      if (found == known.end())
      {
        known.emplace(key, history.values.size());
        ValueHistory value;
        value.label = number.label;
        value.ordinal = number.ordinal;
        value.startVersion = at;
        value.start = number.value;
        history.values.push_back(std::move(value));
      }
      // The reference is taken after the push_back above, which may move the whole vector.
      ValueHistory& value = history.values[known[key]];
      value.path = number.path;
      // Once shared in any version, a label stays shared, so its ordinal is still shown if later
      // versions hold it once.
      value.sharedLabel = value.sharedLabel || perLabel[number.label] > 1;
      // Values 5, 7, 7, 6 give two changes: 5 to 7 at version 1, and 7 to 6 at version 3. The last
      // is negative against the value before it and positive against the start.
      const double before = value.changes.empty() ? value.start : value.changes.back().after;
      if (kexstats::RelativeDifference(number.value, before) == 0) continue;
      value.changes.push_back({at, before, number.value, SignedChange(number.value, before), SignedChange(number.value, value.start)});
    }
  }
  // The last version's order first; a value it no longer holds keeps its place after them.
  std::map<Key, std::size_t> place;
  for (const Key& key : lastOrder) place.emplace(key, place.size());
  // Sorting has to come last, as it makes the indexes in known stale. Absent values all get
  // place.size(), and the stable sort keeps them in order of first appearance: values A, C, B with
  // a last version of B, A become B, A, C.
  std::stable_sort(history.values.begin(), history.values.end(), [&place](const ValueHistory& iA, const ValueHistory& iB) {
    const auto a = place.find({iA.label, iA.ordinal}), b = place.find({iB.label, iB.ordinal});
    return (a == place.end() ? place.size() : a->second) < (b == place.end() ? place.size() : b->second);
  });
  return history;
}

std::string NumberHistories(const std::string& iBaselineDirectory, const std::vector<ChartRequest>& iRequests,
                            std::size_t iMostPerFile, std::vector<FileCharts>& oCharts)
{
  // Charts match requests by index, so a request skipped below keeps its empty entry.
  oCharts.assign(iRequests.size(), {});
  std::string error;
  const std::unique_ptr<BaselineRepository> repository = BaselineRepository::Open(iBaselineDirectory, error);
  // In a directory that lies in no repository the error is empty, so the caller sees success with
  // empty charts.
  if (!repository || iRequests.empty()) return error;
  std::vector<std::string> paths(iRequests.size());
  // A single path outside the work tree ends the whole call, before any history is read.
  for (std::size_t at = 0; at < iRequests.size(); ++at)
    if (!repository->PathInWorkTree(iRequests[at].baselinePath, paths[at], error)) return error;
  std::map<std::string, std::vector<FileVersion>> versions;
  error = repository->Versions(paths, std::string(), versions, iMostPerFile);
  if (!error.empty()) return error;
  for (std::size_t at = 0; at < iRequests.size(); ++at)
  {
    auto held = versions.find(paths[at]);
    kexstats::workflow::StatsFile baseline;
    if (held == versions.end() || !kexstats::workflow::ReadStatsFile(iRequests[at].baselinePath, baseline).Ok()) continue;
    const FileHistory history = FollowValues(paths[at], std::move(held->second));
    versions.erase(held);
    std::map<Key, const ValueHistory*> byKey;
    for (const ValueHistory& value : history.values) byKey[{value.label, value.ordinal}] = &value;
    // Requested paths are those of the baseline on disk. They are turned into label and ordinal,
    // the identity FollowValues uses, so a number is still found where older versions held it
    // under another path.
    std::map<std::string, Key> keyAt;
    for (const kexstats::LabelledNumber& number : kexstats::LabelledNumbers(*baseline.tree)) keyAt.emplace(number.path, Key(number.label, number.ordinal));
    FileCharts& charts = oCharts[at];
    for (const FileVersion& version : history.versions) charts.versions.emplace_back(version.shortCommit, version.time);
    for (const std::string& path : iRequests[at].itemPaths)
    {
      const auto key = keyAt.find(path);
      const auto found = key == keyAt.end() ? byKey.end() : byKey.find(key->second);
      if (found == byKey.end()) continue;
      const ValueHistory& value = *found->second;
      std::vector<std::pair<std::size_t, double>>& points = charts.points[path];
      // Only the start and the changes become points: 5, 7, 7, 6 gives (0, 5), (1, 7), (3, 6). An
      // index without a point is no gap in the value's own record, merely no recorded change.
      points.emplace_back(value.startVersion, value.start);
      for (const ValueChange& change : value.changes) points.emplace_back(change.version, change.after);
    }
  }
  return std::string();
}

std::string ValueName(const ValueHistory& iValue)
{
  if (iValue.label.empty()) return iValue.path;
  // The ordinal is added only where the label alone would be ambiguous, as " #2" for the second of
  // its numbers.
  const std::string place = iValue.sharedLabel ? " #" + std::to_string(iValue.ordinal) : std::string();
  return iValue.path + " (" + KEXStatsTreeTextEscape::QuoteForDisplay(iValue.label) + place + ")";
}
} // namespace kexstats_tool
