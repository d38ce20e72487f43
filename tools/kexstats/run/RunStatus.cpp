// Looking at a whole run: listing both directories, checking each pair (in child processes
// when asked for), and putting the results in name order.
#include "RunStatus.h"

#include "DiffReport.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreeVariants.h"
#include "UserTypes.h"
#include "WorkerPool.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using kexstats::DiffResult;

// Marks ioStatus unreadable for a side that did not read: the reason, and what to read about it.
void MarkUnreadable(const char* iSide, const workflow::Outcome& iRead, const workflow::StatsFile& iFile, FileStatus& ioStatus)
{
  ioStatus.state = FileState::Unreadable;
  if (iRead.kind != workflow::OutcomeKind::NotStatsFile)
  {
    ioStatus.reason = std::string(iSide) + ": " + iRead.Sentence();
    ioStatus.report.push_back(iRead.Sentence());
    return;
  }
  const std::string cause = UnreadableCause(iFile.bytes, iRead.reportLines);
  ioStatus.report = iRead.reportLines;
  if (!cause.empty()) ioStatus.report.push_back(std::string(iSide) + " file " + cause);
  const std::string first = iRead.reportLines.empty() ? iRead.cause : iRead.reportLines.front();
  ioStatus.reason = std::string(iSide) + ": " + (cause.empty() ? first : std::string(iSide) + " file " + cause);
}

void NoteIfIncomplete(const char* iSide, const workflow::Outcome& iComplete, FileStatus& ioStatus)
{
  if (!iComplete.Ok()) ioStatus.warnings.push_back(std::string(iSide) + " file " + iComplete.cause);
}

std::string Plural(long iCount, const char* iWord)
{
  return std::to_string(iCount) + " " + iWord + (iCount == 1 ? "" : "s");
}

// "3 differences (1 number, 2 string), 1 not compared by the library's check, 2 let through".
std::string DifferenceSummary(const DiffResult& iDiff)
{
  std::string summary;
  if (iDiff.Total() > 0) summary = Plural(iDiff.Total(), "difference") + " (" + DifferenceCounts(iDiff) + ")";
  if (iDiff.notCheckedByLibrary > 0)
    summary += ", " + std::to_string(iDiff.notCheckedByLibrary) + " not compared by the library's check";
  if (iDiff.allowed > 0) summary += (summary.empty() ? "" : ", ") + std::to_string(iDiff.allowed) + " let through";
  return summary;
}

std::string TimeNow()
{
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

FileStatus StaleStatus(const std::string& iName, const StatusOptions& iOptions)
{
  FileStatus status;
  status.name = iName;
  status.state = FileState::Stale;
  status.baselinePath = workflow::JoinPath(iOptions.baselineDirectory, iName);
  status.reason = "no current file";
  return status;
}
} // namespace

const char* FileStateName(FileState iState)
{
  static const char* const kNames[kFileStateCount] = {"match", "differ", "new", "stale", "unreadable"};
  return kNames[static_cast<int>(iState)];
}

bool ListStatsFileNames(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError)
{
  std::vector<std::string> names;
  const workflow::Outcome listed = workflow::ListRegularFiles(iDirectory, names);
  oError = listed.cause;
  if (!listed.Ok()) return false;
  for (const std::string& name : names)
    if (name[0] != '.' && name != workflow::kRulesFileName) oNames.push_back(name);
  return true;
}

void DropVariantsOf(const std::vector<std::string>& iCurrentNames, std::vector<std::string>& ioBaselineNames)
{
  const auto isCurrent = [&iCurrentNames](const std::string& iName) {
    return std::binary_search(iCurrentNames.begin(), iCurrentNames.end(), iName);
  };
  ioBaselineNames.erase(std::remove_if(ioBaselineNames.begin(), ioBaselineNames.end(),
                                       [&](const std::string& iName) {
                                         const std::string generic = workflow::GenericNameOf(iName);
                                         return !generic.empty() && !isCurrent(iName) && isCurrent(generic);
                                       }),
                        ioBaselineNames.end());
}

FileStatus CheckOneFile(const std::string& iName, const StatusOptions& iOptions)
{
  FileStatus status;
  status.name = iName;
  status.currentPath = workflow::JoinPath(iOptions.outputDirectory, iName);
  const workflow::BaselineChoice choice = workflow::ChooseBaseline(iOptions.baselineDirectory, iName, iOptions.variant);
  status.baselinePath = choice.path;
  if (choice.variantUsed) status.baselineVariant = choice.variant;
  workflow::Judgement judgement;
  judgement.options.maxDifferences = iOptions.maxDifferences;
  judgement.compare = iOptions.compare;
  judgement.rules = &iOptions.rules;
  judgement.fileName = iName;
  workflow::PairCheck check = workflow::CheckPair(status.currentPath, choice, judgement);
  if (!check.currentRead.Ok())
  {
    MarkUnreadable("current", check.currentRead, check.current, status);
    return status;
  }
  NoteIfIncomplete("current", check.currentComplete, status);
  if (check.baselineRead.kind == workflow::OutcomeKind::Missing)
  {
    status.state = FileState::New;
    status.reason = "no baseline";
    status.baselinePath.clear();
    return status;
  }
  if (!check.baselineRead.Ok())
  {
    MarkUnreadable("baseline", check.baselineRead, check.baseline, status);
    return status;
  }
  NoteIfIncomplete("baseline", check.baselineComplete, status);
  status.libraryPassed = check.verdict.libraryPassed;
  status.note = workflow::LibraryCheckNote(check.verdict);
  status.diff = std::move(check.verdict.differences);
  // A baseline that is not in the library's form may hold other data than it seems to: it
  // fails as it fails a test's check.
  const bool damaged = !check.baselineComplete.Ok();
  status.state = check.verdict.passed && !damaged ? FileState::Match : FileState::Differ;
  status.reason = damaged ? "the baseline is not in the form the library writes (see the warning); kexstats accept writes it again"
                          : DifferenceSummary(status.diff);
  return status;
}

std::string WalkRun(const StatusOptions& iOptions, RunSummary& oSummary, const FileSink& iSink)
{
  oSummary = RunSummary();
  oSummary.outputDirectory = iOptions.outputDirectory;
  oSummary.baselineDirectory = iOptions.baselineDirectory;
  oSummary.time = TimeNow();
  std::vector<std::string> currentNames, baselineNames;
  std::string error;
  if (!ListStatsFileNames(iOptions.outputDirectory, currentNames, error) ||
      !ListStatsFileNames(iOptions.baselineDirectory, baselineNames, error))
    return error;
  DropVariantsOf(currentNames, baselineNames);
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(1L, iOptions.jobs)), currentNames.size());
  WorkerPool pool;
  if (workers > 1)
  {
    error = pool.Start(currentNames, [&iOptions](const std::string& iName) { return CheckOneFile(iName, iOptions); }, workers);
    if (!error.empty()) return error;
  }
  const auto hand = [&](const FileStatus& iFile) {
    ++oSummary.counts[static_cast<int>(iFile.state)];
    iSink(iFile);
  };
  // Both name lists are sorted: walk them together.
  std::size_t current = 0, baseline = 0;
  while (current < currentNames.size() || baseline < baselineNames.size())
  {
    const bool staleNext =
      current == currentNames.size() || (baseline < baselineNames.size() && baselineNames[baseline] < currentNames[current]);
    if (staleNext)
    {
      hand(StaleStatus(baselineNames[baseline++], iOptions));
      continue;
    }
    if (baseline < baselineNames.size() && baselineNames[baseline] == currentNames[current]) ++baseline;
    hand(workers > 1 ? pool.Take(current, currentNames[current]) : CheckOneFile(currentNames[current], iOptions));
    ++current;
  }
  return std::string();
}

std::string LookAtRun(const StatusOptions& iOptions, RunStatus& oStatus)
{
  oStatus = RunStatus();
  std::vector<FileStatus> files;
  const std::string error = WalkRun(iOptions, oStatus, [&files](const FileStatus& iFile) { files.push_back(iFile); });
  oStatus.files = std::move(files);
  return error;
}
} // namespace kexstats_tool
