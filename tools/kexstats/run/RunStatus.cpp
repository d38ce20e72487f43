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

bool EndsWith(const std::string& iText, const std::string& iEnd)
{
  return iText.size() >= iEnd.size() && iText.compare(iText.size() - iEnd.size(), iEnd.size(), iEnd) == 0;
}

// How the file is judged: as its check judged it (the test's options and variant) when it has
// a record, else with the tool's defaults, which are the companion's; under the rules file of
// the baseline directory either way.
workflow::Judgement JudgementOf(const PlannedFile& iFile, const StatusOptions& iOptions)
{
  workflow::Judgement judgement;
  judgement.options.maxDifferences = iOptions.maxDifferences;
  judgement.options.wholePathDepth = iOptions.wholePathDepth;
  judgement.compare = iOptions.compare;
  judgement.rules = &iOptions.rules;
  judgement.fileName = iFile.name;
  if (!iFile.recorded) return judgement;
  const workflow::CheckRules& rules = iFile.record.rules;
  judgement.options.tolerance.absolute = rules.absTolerance;
  judgement.options.tolerance.relative = rules.relTolerance;
  judgement.compare = workflow::CompareOfWord(rules.compare);
  for (const std::string& path : rules.ignoredPaths)
  {
    std::string normalised;
    if (kexstats::NormalisePath(path, normalised)) judgement.options.ignoredPaths.insert(normalised);
  }
  return judgement;
}

// Whether the check's record is about exactly these current bytes under the same rules file.
bool RecordHoldsCurrent(const PlannedFile& iFile, const StatusOptions& iOptions, const workflow::PairCheck& iCheck)
{
  const workflow::CheckRecord& record = iFile.record;
  return iFile.recorded && record.currentSize == iCheck.current.bytes.size() &&
         record.currentHash == workflow::ContentHash(iCheck.current.bytes) && record.rules.rulesDigest == iOptions.rules.digest;
}

// Whether the check's record, which holds for the current file (see RecordHoldsCurrent), is
// also about the same baseline file: else the verdict may have changed since.
bool RecordHoldsBaseline(const PlannedFile& iFile, const workflow::PairCheck& iCheck)
{
  const workflow::CheckRecord& record = iFile.record;
  if (iCheck.baselineRead.kind == workflow::OutcomeKind::Missing) return !record.baselinePresent;
  const std::string& baseline = iCheck.baseline.bytes;
  return record.baselinePresent && record.variantUsed == iCheck.choice.variantUsed && record.baselineSize == baseline.size() &&
         record.baselineHash == workflow::ContentHash(baseline);
}

// A baseline with no current file of this run, or only one left over from an earlier run.
FileStatus WithoutCurrentFile(const PlannedFile& iFile, const RunPlan& iPlan, FileStatus& ioStatus)
{
  const std::string leftover = iFile.leftover.empty() ? "" : "left over from an earlier run (" + iFile.leftover + ")";
  if (!iFile.leftover.empty()) ioStatus.currentPath = workflow::JoinPath(iFile.outputDirectory, iFile.name);
  if (!iFile.baseline)
  {
    ioStatus.state = FileState::Leftover;
    ioStatus.reason = leftover + "; delete it, or empty the output directory before a run";
    return ioStatus;
  }
  ioStatus.state = iPlan.whole ? FileState::Stale : FileState::NotInRun;
  ioStatus.reason = iPlan.whole ? "no current file" : "its test did not run in this run";
  if (!leftover.empty()) ioStatus.reason = (iPlan.whole ? "only a current file " : ioStatus.reason + "; its current file is ") + leftover;
  return ioStatus;
}

// A current file that is no stats file, with no record to say it is one and no name that does.
bool IsIgnored(const PlannedFile& iFile, const workflow::PairCheck& iCheck)
{
  if (iFile.recorded || EndsWith(iFile.name, ".stats")) return false;
  return iCheck.currentRead.RefusesTheFile() || (iCheck.currentRead.Ok() && !iCheck.currentComplete.Ok());
}

FileState RecordedState(const workflow::CheckRecord& iRecord)
{
  if (iRecord.verdict == "match") return FileState::Match;
  if (iRecord.verdict == "new") return FileState::New;
  if (iRecord.verdict == "unreadable") return FileState::Unreadable;
  return FileState::Differ;
}

std::string OptionsNote(const PlannedFile& iFile)
{
  std::string text;
  if (iFile.recorded)
    for (const std::string& rule : iFile.record.rules.described) text += (text.empty() ? "" : ", ") + rule;
  return text.empty() ? text : " (the check's options: " + text + ")";
}

// The status of a pair as ioCheck found it under iJudgement, its differences moved into
// ioStatus: from the check's record while that holds, else as the pair check judged it.
void JudgePair(const PlannedFile& iFile, const StatusOptions& iOptions, const workflow::Judgement& iJudgement,
               workflow::PairCheck& ioCheck, FileStatus& ioStatus)
{
  workflow::PairCheck& check = ioCheck;
  FileStatus& status = ioStatus;
  if (IsIgnored(iFile, check))
  {
    status.state = FileState::Ignored;
    status.reason = "not a stats file, and no check recorded it";
    status.baselinePath.clear();
    status.baselineVariant.clear();
    return;
  }
  const bool currentHolds = RecordHoldsCurrent(iFile, iOptions, check);
  const bool holds = currentHolds && RecordHoldsBaseline(iFile, check);
  status.origin = holds             ? "from the check's record"
                  : iFile.recorded ? "judged again with the check's options: the files or the rules file changed since the check"
                                   : "judged by the tool";
  if (!check.currentRead.Ok())
  {
    MarkUnreadable("current", check.currentRead, check.current, status);
    // A file the tool cannot read (a program's own item type not loaded) still has the test's
    // verdict, unless the rules file changed since.
    if (check.currentRead.kind == workflow::OutcomeKind::NotStatsFile && currentHolds)
    {
      status.state = RecordedState(iFile.record);
      status.origin = "from the check's record";
      status.reason = "the check said " + iFile.record.verdict + "; " + status.reason;
    }
    return;
  }
  NoteIfIncomplete("current", check.currentComplete, status);
  if (check.baselineRead.kind == workflow::OutcomeKind::Missing)
  {
    status.state = FileState::New;
    status.reason = "no baseline";
    status.baselinePath.clear();
    return;
  }
  if (!check.baselineRead.Ok())
  {
    MarkUnreadable("baseline", check.baselineRead, check.baseline, status);
    return;
  }
  NoteIfIncomplete("baseline", check.baselineComplete, status);
  status.libraryPassed = check.verdict.libraryPassed;
  status.note = workflow::LibraryCheckNote(check.verdict);
  status.diff = std::move(check.verdict.differences);
  status.boundJudged = iOptions.bound.given;
  if (status.boundJudged && status.diff.Total() > 0)
    status.beyondBound = workflow::BeyondBound(*check.current.tree, *check.BaselineTree(), iJudgement, iOptions.bound);
  // A baseline that is not in the library's form may hold other data than it seems to: it
  // fails as it fails a test's check.
  const bool damaged = !check.baselineComplete.Ok();
  status.state = holds ? RecordedState(iFile.record) : (check.verdict.passed && !damaged ? FileState::Match : FileState::Differ);
  status.reason = damaged ? "the baseline is not in the form the library writes (see the warning); kexstats accept writes it again"
                          : DifferenceSummary(status.diff);
  if (!status.reason.empty()) status.reason += OptionsNote(iFile);
}
} // namespace

const char* FileStateName(FileState iState)
{
  static const char* const kNames[kFileStateCount] = {"match",    "differ",          "new",     "stale",   "unreadable",
                                                     "leftover", "not in this run", "ignored", "conflict"};
  return kNames[static_cast<int>(iState)];
}

std::string CheckedVariant(const PlannedFile& iFile, const StatusOptions& iOptions)
{
  return iFile.recorded ? iFile.record.variant : iOptions.variant;
}

FileStatus CheckPlannedFile(const PlannedFile& iFile, const RunPlan& iPlan, const StatusOptions& iOptions)
{
  FileStatus status;
  status.name = iFile.name;
  status.test = iFile.recorded ? iFile.record.test : std::string();
  if (!iFile.conflict.empty())
  {
    status.state = FileState::Conflict;
    status.reason = iFile.conflict;
    status.report.push_back(iFile.conflict);
    return status;
  }
  if (!iFile.HasCurrent() || !iFile.leftover.empty())
  {
    if (iFile.baseline) status.baselinePath = workflow::JoinPath(iOptions.baselineDirectory, iFile.name);
    return WithoutCurrentFile(iFile, iPlan, status);
  }
  status.currentPath = workflow::JoinPath(iFile.outputDirectory, iFile.name);
  status.variant = CheckedVariant(iFile, iOptions);
  const workflow::BaselineChoice choice = workflow::ChooseBaseline(iOptions.baselineDirectory, iFile.name, status.variant);
  status.baselinePath = choice.path;
  if (choice.variantUsed) status.baselineVariant = choice.variant;
  const workflow::Judgement judgement = JudgementOf(iFile, iOptions);
  workflow::PairCheck check = workflow::CheckPair(status.currentPath, choice, judgement);
  JudgePair(iFile, iOptions, judgement, check, status);
  if (iOptions.extra && check.currentRead.Ok()) status.extra = iOptions.extra(check, status);
  return status;
}

std::string UtcTime(std::int64_t iSeconds)
{
  const std::time_t time = static_cast<std::time_t>(iSeconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void RunNumbers::Add(const std::string& iFile, const kexstats::NumberChanges& iNumbers)
{
  if (iNumbers.Count() == 0) return;
  ++files;
  for (int decade = 0; decade < kexstats::kDecadeCount; ++decade) byDecade[decade] += iNumbers.byDecade[decade];
  for (const kexstats::LabelChange& change : iNumbers.largestByLabel)
  {
    const auto held = std::find_if(largestByLabel.begin(), largestByLabel.end(),
                                   [&change](const RunLabelChange& iHeld) { return iHeld.largest.label == change.label; });
    if (held == largestByLabel.end())
      largestByLabel.push_back({iFile, change.largest});
    else if (kexstats::CompareSize(change.largest, held->largest) > 0)
      *held = {iFile, change.largest};
  }
  std::sort(largestByLabel.begin(), largestByLabel.end(),
            [](const RunLabelChange& iA, const RunLabelChange& iB) { return kexstats::LargerChange(iA.largest, iB.largest); });
  if (largestByLabel.size() > kLabels) largestByLabel.resize(kLabels);
}

std::string WalkRun(const StatusOptions& iOptions, RunSummary& oSummary, const FileSink& iSink)
{
  oSummary = RunSummary();
  RunPlan plan;
  const std::string error = PlanRun(iOptions.outputDirectories, iOptions.baselineDirectory, plan);
  return error.empty() ? WalkPlan(plan, iOptions, oSummary, iSink) : error;
}

std::string WalkPlan(const RunPlan& iPlan, const StatusOptions& iOptions, RunSummary& oSummary, const FileSink& iSink)
{
  oSummary = RunSummary();
  oSummary.outputDirectories = iOptions.outputDirectories;
  oSummary.baselineDirectory = iOptions.baselineDirectory;
  oSummary.time = UtcTime(std::time(nullptr));
  oSummary.whole = iPlan.whole;
  oSummary.partial = iPlan.partial;
  oSummary.unreadableRecords = iPlan.unreadableRecords;
  // Only the files with a current file of this run are read; the others need no process.
  std::vector<std::string> compared;
  for (const PlannedFile& file : iPlan.files)
    if (file.HasCurrent() && file.leftover.empty() && file.conflict.empty()) compared.push_back(file.name);
  const auto check = [&iPlan, &iOptions](const std::string& iName) {
    const auto file = std::lower_bound(iPlan.files.begin(), iPlan.files.end(), iName,
                                       [](const PlannedFile& iFile, const std::string& iKey) { return iFile.name < iKey; });
    return CheckPlannedFile(*file, iPlan, iOptions);
  };
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(1L, iOptions.jobs)), compared.size());
  WorkerPool pool;
  if (workers > 0)
  {
    const std::string started = pool.Start(compared, check, workers, iOptions.timeLimit);
    if (!started.empty()) return started;
  }
  std::size_t next = 0;
  for (const PlannedFile& file : iPlan.files)
  {
    const bool wasCompared = next < compared.size() && compared[next] == file.name;
    const FileStatus status = wasCompared ? pool.Take(next, file.name) : CheckPlannedFile(file, iPlan, iOptions);
    if (wasCompared) ++next;
    ++oSummary.counts[static_cast<int>(status.state)];
    oSummary.numbers.Add(status.name, status.diff.numbers);
    iSink(status);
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
