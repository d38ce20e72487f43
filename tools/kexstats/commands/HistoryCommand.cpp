// The history command: every accepted change of each number of a baseline, read from the git
// history of the file, and a bound on how far accepted changes may take a value.
#include "BaselineRepository.h"
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeTextEscape.h"
#include "RunStatus.h"
#include "ValueHistory.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

namespace kexstats_tool
{
namespace
{
using KEXStatsTreeTextEscape::EscapeForDisplay;
using KEXStatsTreeTextEscape::NumberForDisplay;
using KEXStatsTreeTextEscape::QuoteForDisplay;

const CommandHelp kHistoryHelp = {
  "each accepted change of a baseline's numbers, from its git history",
  "FILE [--label L] [--since REV] [--drift-budget rel=X]",
  "Reads the versions of the baseline FILE that the commits of its git repository hold (the\n"
  "first-parent line of HEAD, oldest first) and prints, for each number that changed, every\n"
  "change a commit accepted: the commit, its date, the value before and after, the relative\n"
  "size of the change and the cumulative change: how far the value then stood from where it\n"
  "started (in the version of --since REV, or in the first version that holds it). Relative\n"
  "sizes are |a - b| over the larger magnitude, signed: + for a rise. A number is followed\n"
  "from version to version by its label (the string of the nearest s item before or above\n"
  "it) and its place among the numbers of that label, so items inserted or removed under\n"
  "other labels do not confuse it. Versions that do not read as stats files are passed over.\n",
  "Exit status: 0 when done, 1 when a value went past the drift budget, 2 when FILE is in no\n"
  "git repository, no commit holds it, the history cannot be read, no number has the label\n"
  "given, or for a usage error.\n"};

struct HistorySettings
{
  Words files;
  std::string label; // "": every label
  std::string since;
  // Any negative budget means that none was given, and History tests for that with < 0. Zero is a
  // real budget: any cumulative change other than 0 goes past it.
  double budget = -1; // none
};

// Three significant digits, always with a sign. By the help's formula a step from 10 to 12 is 2/12
// and shows as "+0.167"; the step back to 10 shows as "-0.167". NaN is caught first, since printf
// would give it a sign that means nothing here.
std::string SignedSize(double iSize)
{
  if (std::isnan(iSize)) return "not finite";
  char text[32];
  std::snprintf(text, sizeof text, "%+.3g", iSize);
  return text;
}

std::string VersionText(const FileVersion& iVersion)
{
  return iVersion.shortCommit + " " + UtcTime(iVersion.time);
}

// The change at which iValue's cumulative change first goes past iBudget; null when none does.
const ValueChange* PastBudget(const ValueHistory& iValue, double iBudget)
{
  // The comparison is negated so that a NaN cumulative change, for which <= is false, counts as
  // past the budget and does not slip through. The sign is ignored, so a fall counts like a rise.
  // With a budget of 0.05 and cumulative changes 0.02, 0.04, 0.06, 0.01 the third is returned,
  // although the value comes back within the budget afterwards.
  for (const ValueChange& change : iValue.changes)
    if (!(std::fabs(change.cumulative) <= iBudget)) return &change;
  return nullptr;
}

// startVersion and each change's version are indexes into iHistory.versions, so iValue must come
// from that same history. The first line gives the starting value, against which the cumulative
// sizes below it are to be read; the change sizes are from one line to the next.
void PrintValue(const FileHistory& iHistory, const ValueHistory& iValue)
{
  std::cout << ValueName(iValue) << ": " << NumberForDisplay(iValue.start) << " in "
            << VersionText(iHistory.versions[iValue.startVersion]) << '\n';
  for (const ValueChange& change : iValue.changes)
    std::cout << "  " << VersionText(iHistory.versions[change.version]) << "  " << NumberForDisplay(change.before) << " -> "
              << NumberForDisplay(change.after) << "  change " << SignedSize(change.change) << "  cumulative "
              << SignedSize(change.cumulative) << '\n';
}

int History(const HistorySettings& iSettings)
{
  RequireArguments(iSettings.files, 1, "the baseline FILE");
  const std::string& file = iSettings.files[0];
  // A bare file name such as "a.stats" has an empty parent path, which stands for the current
  // directory and is not a directory name by itself, hence the ".".
  const std::filesystem::path directory = std::filesystem::path(file).parent_path().empty() ? "." : std::filesystem::path(file).parent_path();
  std::error_code failed;
  // The form of is_directory that takes an error code does not throw, so a directory that cannot
  // be looked at ends in the same complaint as one that is missing.
  if (!std::filesystem::is_directory(directory, failed))
  {
    Complain("history", "the directory of " + file + " does not exist");
    return kExitTrouble;
  }
  std::string error;
  // A null repository has two causes, told apart by error: an empty one means that the directory
  // is in no git repository, any other text is the reason why opening failed.
  const std::unique_ptr<BaselineRepository> repository = BaselineRepository::Open(directory.string(), error);
  if (!repository)
  {
    Complain("history", error.empty() ? file + " is in no git repository" : error);
    return kExitTrouble;
  }
  std::string path;
  if (!repository->PathInWorkTree(file, path, error))
  {
    Complain("history", error);
    return kExitTrouble;
  }
  std::map<std::string, std::vector<FileVersion>> versions;
  // The answer has one list of versions per path asked for, under the path as the work tree names
  // it. That is why path, and not the file as typed, is the key from here on.
  error = repository->Versions({path}, iSettings.since, versions);
  if (!error.empty())
  {
    Complain("history", error);
    return kExitTrouble;
  }
  // operator[] adds an empty list for a path that has no entry, so a missing path and one without
  // versions both end here. Past this check there is at least one version, which the call of
  // versions.front() below depends on.
  if (versions[path].empty())
  {
    Complain("history", "no commit" + std::string(iSettings.since.empty() ? "" : " since " + iSettings.since) + " holds " + path +
                          " in the git repository at " + repository->WorkTree());
    return kExitTrouble;
  }
  // The list is moved out of the map, so versions[path] must not be read after this line; the
  // versions are reached through history from here on.
  const FileHistory history = FollowValues(path, std::move(versions[path]));
  std::cout << "history of " << EscapeForDisplay(path) << " in the git repository at " << EscapeForDisplay(repository->WorkTree())
            << ": " << history.versions.size() << " version(s) from " << VersionText(history.versions.front())
            << (iSettings.since.empty() ? " (its first commit)" : " (--since " + EscapeForDisplay(iSettings.since) + ")") << '\n';
  for (const auto& unreadable : history.unreadable)
    std::cout << "passed over: " << EscapeForDisplay(unreadable.second) << '\n';
  long changes = 0, changed = 0, unchanged = 0, shown = 0;
  std::vector<std::string> past;
  for (const ValueHistory& value : history.values)
  {
    // The label must match exactly, not by a part of it. Values passed over here count neither as
    // changed nor as unchanged, so the closing counts cover just the chosen label.
    if (!iSettings.label.empty() && value.label != iSettings.label) continue;
    ++shown;
    if (value.changes.empty())
    {
      ++unchanged;
      continue;
    }
    ++changed;
    changes += static_cast<long>(value.changes.size());
    PrintValue(history, value);
    // One entry per value at most: the first change past the budget names the commit to look at,
    // and later ones of the same value add nothing. Values without a change have left the loop
    // before this, as they have no drift to judge.
    const ValueChange* const over = iSettings.budget < 0 ? nullptr : PastBudget(value, iSettings.budget);
    if (over)
      past.push_back(ValueName(value) + " went past it at " + VersionText(history.versions[over->version]) + ": cumulative " +
                     SignedSize(over->cumulative));
  }
  // shown counts the matching values whether they changed or not, so a label whose numbers never
  // changed is no error, while a mistyped label is one and does not pass for a quiet history.
  if (!iSettings.label.empty() && shown == 0)
  {
    Complain("history", "no number of " + path + " has the label " + QuoteForDisplay(iSettings.label));
    return kExitTrouble;
  }
  std::cout << "kexstats history: " << changes << " accepted change(s) of " << changed << " value(s); " << unchanged
            << " value(s) unchanged\n";
  // Without a budget the command just reports, and however large the changes are it succeeds.
  if (iSettings.budget < 0) return kExitSuccess;
  for (const std::string& line : past) std::cout << "drift budget rel=" << NumberForDisplay(iSettings.budget) << " exceeded: " << line << '\n';
  return past.empty() ? kExitSuccess : kExitDifference;
}
} // namespace

void DefineHistory(CLI::App& ioTool, CommandRun& oRun)
{
  // The command runs after this function has returned. The lambda below keeps a share of the
  // settings, so they are still there when History reads them.
  const auto settings = std::make_shared<HistorySettings>();
  CLI::App& command = AddCommand(ioTool, "history", kHistoryHelp, settings->files);
  AddText(command, "--label", settings->label, "L", "only the numbers whose label is exactly L");
  AddText(command, "--since", settings->since, "REV",
          "start from the file as commit REV holds it (a commit id, tag or branch; default: each value's first version)");
  AddKeyedNumber(command, "--drift-budget", "rel", settings->budget,
                 "fail (exit 1) when the cumulative change of a value goes past X, naming the value and the commit");
  WhenGiven(command, oRun, [settings] {
    return History(*settings);
  });
}
} // namespace kexstats_tool
