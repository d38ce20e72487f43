// The baseline check: resolves the paths, refuses to compare a file with itself, writes the
// current file, reads and compares the baseline, decides the verdict and writes the message.
#include "KEXStatsTreeBaselineCheck.h"

#include "CheckDifferences.h"
#include "CheckPaths.h"
#include "CheckSettings.h"
#include "RunNotes.h"
#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeTextEscape.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kexstats
{
namespace
{
namespace fs = std::filesystem;
using check::CheckPaths;
using check::UpdateMode;

// Each raw line, escaped for display, indented by two spaces.
std::string Indented(const std::vector<std::string>& iLines)
{
  std::string indented;
  for (const std::string& line : iLines) indented += "  " + KEXStatsTreeTextEscape::EscapeForDisplay(line) + "\n";
  return indented;
}

std::string Listed(const std::vector<const Difference*>& iDifferences)
{
  std::string lines;
  for (const Difference* difference : iDifferences) lines += "  " + check::DescribeCheckedDifference(*difference) + "\n";
  return lines;
}

// The options in use, each as the message names it; empty when none is.
std::vector<std::string> DescribedOptions(const BaselineCheckOptions& iOptions)
{
  std::vector<std::string> parts;
  if (iOptions.absTolerance > 0) parts.push_back("abs tolerance " + check::NumberText(iOptions.absTolerance));
  if (iOptions.relTolerance > 0) parts.push_back("rel tolerance " + check::NumberText(iOptions.relTolerance));
  for (const std::string& path : iOptions.ignoredPaths) parts.push_back("ignoring " + path);
  if (iOptions.deep) parts.push_back("deep");
  return parts;
}

std::string DescribeOptions(const BaselineCheckOptions& iOptions)
{
  std::string text;
  for (const std::string& part : DescribedOptions(iOptions)) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The update mode as its variable's setting: "KEXSTATS_UPDATE_BASELINES=all".
std::string ModeSetting(UpdateMode iMode)
{
  return std::string(check::kUpdateVariable) + "=" + check::UpdateModeName(iMode);
}

// The other way to accept a current file, as the message offers it.
std::string RunWithUpdateMode(UpdateMode iMode)
{
  return "or run the test with " + ModeSetting(iMode) + " (not in CI)";
}

// Differences the library's check does not look at; BelowMismatch is part of a failure it found.
bool UnseenByLibrary(const Difference& iDifference)
{
  return iDifference.view == LibraryView::BelowTypedItem || iDifference.view == LibraryView::ContentIgnored;
}

class BaselineCheck
{
public:
  BaselineCheck(KEXStatsTreeDataTree& iCurrent, const std::string& iFileName, const BaselineCheckOptions& iOptions)
    : mCurrent(iCurrent), mFileName(iFileName), mOptions(iOptions), mOptionsText(DescribeOptions(iOptions))
  {
  }

  BaselineCheckResult Run()
  {
    std::string error;
    if (!check::ToDiffOptions(mOptions, mDiffOptions, error) || !check::ResolveCheckPaths(mFileName, mOptions, mPaths, error))
      return Refused(error);
    mResult.currentPath = mPaths.current;
    mResult.baselinePath = mPaths.baseline;
    const check::UpdateSettings settings = check::ReadUpdateSettings();
    if (!settings.refusal.empty())
      return Failed(settings.refusal, settings.advice + " Nothing was compared or written.\n", false);
    mMode = settings.mode;
    if (workflow::AreSameFile(mPaths.current, mPaths.baseline)) return SameFile();
    mRecord.test = check::CurrentTest();
    const std::string other = check::ClaimFile(OutputDirectory(), mFileName, mPaths.current, mRecord.test);
    if (!other.empty()) return WrittenTwice(other);
    if (!WriteCurrent()) return mResult;
    // A link made the two one file only once the current file existed.
    if (workflow::AreSameFile(mPaths.current, mPaths.baseline)) return SameFile();
    Compare();
    return Recorded();
  }

private:
  const std::string& OutputDirectory() const { return mPaths.directories.output.path; }

  BaselineCheckResult WrittenTwice(const std::string& iOther)
  {
    return Failed("two tests write one current file in this run: " + mFileName + " was written by " + iOther +
                    " and now by " + mRecord.test,
                  "Give each check a file of its own (kexstats::StatsFileNameForCurrentTest names it after its test).\n",
                  false);
  }

  // Writes the check's record beside the current file; a check whose record cannot be written
  // fails, since the tools would then judge the file without the check's options.
  BaselineCheckResult Recorded()
  {
    workflow::CheckRecord& record = mRecord;
    record.file = mFileName;
    record.passed = mResult.passed;
    record.rules = {mOptions.absTolerance, mOptions.relTolerance, mOptions.ignoredPaths, mOptions.deep, DescribedOptions(mOptions)};
    record.shard = check::ShardOfThisProcess();
    record.process = check::ProcessId();
    record.time = workflow::TimeNow();
    std::string current;
    workflow::Outcome written = workflow::ReadRegularFile(mPaths.current, current);
    record.currentSize = current.size();
    record.currentHash = workflow::ContentHash(current);
    if (written.Ok() && record.baselinePresent && !mHaveBaselineBytes)
      written = workflow::ReadRegularFile(mPaths.baseline, mBaselineBytes);
    record.baselineSize = mBaselineBytes.size();
    record.baselineHash = workflow::ContentHash(mBaselineBytes);
    if (written.Ok()) written = check::EnsureProcessRecord(OutputDirectory());
    if (written.Ok()) written = workflow::WriteCheckRecord(OutputDirectory(), record);
    mResult.verdict = record.verdict;
    mResult.largestAbsoluteDifference = record.largestAbsolute;
    mResult.largestRelativeDifference = record.largestRelative;
    if (written.Ok()) return mResult;
    const std::string earlier = mResult.message;
    Failed("the run record could not be written: " + KEXStatsTreeTextEscape::EscapeForDisplay(written.Sentence()),
           "kexstats would judge the file without this check's options. Make sure the output directory (" +
             mPaths.directories.output.origin + ") can be written.\n",
           false);
    mResult.message += earlier;
    return mResult;
  }

  BaselineCheckResult SameFile()
  {
    return Failed("the current file and the baseline are one file: the check would compare the file with itself and "
                  "pass whatever the data",
                  check::SameFileRefusal(mPaths), false);
  }

  bool WriteCurrent()
  {
    bool written = false;
    const std::vector<std::string> report =
      workflow::CaptureReportLines([this, &written] { written = mCurrent.WriteToFile(mPaths.current.c_str()) == 1; });
    if (written) return true;
    Failed("the current file could not be written",
           "the library reported:\n" + Indented(report) + "Make sure the output directory (" +
             mPaths.directories.output.origin + ") exists and can be written.\n",
           false);
    return false;
  }

  BaselineCheckResult MissingBaseline()
  {
    mRecord.verdict = "new";
    if (mMode == UpdateMode::None)
      return Failed("there is no baseline yet: " + mPaths.baseline + " does not exist",
                    "The current file is kept: " + mPaths.current + "\n", true, RunWithUpdateMode(UpdateMode::Missing));
    return WriteBaseline("new baseline written", "");
  }

  BaselineCheckResult Compare()
  {
    workflow::StatsFile baseline;
    const workflow::Outcome read = workflow::ReadStatsFile(mPaths.baseline, baseline);
    if (read.kind == workflow::OutcomeKind::Missing) return MissingBaseline();
    mRecord.baselinePresent = true;
    mBaselineBytes = baseline.bytes;
    mHaveBaselineBytes = true;
    if (!read.Ok()) return UnreadableBaseline(read);
    const workflow::PairVerdict verdict = workflow::ComparePair(mCurrent, *baseline.tree, mDiffOptions);
    const DiffResult& found = verdict.differences;
    NoteDifferences(verdict);
    std::vector<const Difference*> failing;
    std::vector<const Difference*> unseen;
    std::vector<const Difference*> letThrough;
    for (const Difference& difference : found.differences)
    {
      if (difference.allowedBy != Allowance::None)
        letThrough.push_back(&difference);
      else
        (UnseenByLibrary(difference) && !mOptions.deep ? unseen : failing).push_back(&difference);
    }
    const bool passed = verdict.passed;

    std::string details = LibrarySection(verdict);
    if (!failing.empty())
      details += "differences that fail the check: " + std::to_string(failing.size()) + " (" + check::DescribePairing(found) +
                 ")\n" + Listed(failing);
    if (!unseen.empty())
      details += "warning: differences that the library's check does not see (below an s, d or PickedObject item, or in "
                 "the root's content): " + std::to_string(unseen.size()) + "; deep mode fails on them\n" + Listed(unseen);
    if (!letThrough.empty())
      details += "let through by the options (" + mOptionsText + "): " + std::to_string(letThrough.size()) + "\n" +
                 Listed(letThrough);
    if (!passed)
    {
      if (mMode == UpdateMode::All) return WriteBaseline("baseline replaced, it failed the check", details);
      return Failed(mOptionsText.empty() ? "the library's check failed" : "differences remain with the options", details, true,
                    RunWithUpdateMode(UpdateMode::All));
    }
    if (unseen.empty() && letThrough.empty()) return Passed("");
    return Passed(details + (unseen.empty() ? "" : AcceptSection("")));
  }

  BaselineCheckResult UnreadableBaseline(const workflow::Outcome& iRead)
  {
    mRecord.verdict = "unreadable";
    // The library's lines say why a baseline does not read; a failure to reach it says itself.
    const std::string details = iRead.kind == workflow::OutcomeKind::NotStatsFile
                                  ? "the library reported:\n" + Indented(iRead.reportLines)
                                  : "  " + KEXStatsTreeTextEscape::EscapeForDisplay(iRead.Sentence()) + "\n";
    if (mMode == UpdateMode::All) return WriteBaseline("baseline replaced, it could not be read", details);
    return Failed("the baseline could not be read", details, true, RunWithUpdateMode(UpdateMode::All));
  }

  // Promotes the current file to the baseline, as the update mode asked; iWhat and iDetails
  // say why in the message of the pass.
  BaselineCheckResult WriteBaseline(const std::string& iWhat, const std::string& iDetails)
  {
    const std::string mode = ModeSetting(mMode);
    const fs::path directory = fs::path(mPaths.baseline).parent_path();
    std::error_code failure;
    if (!directory.empty() && !fs::is_directory(directory, failure))
    {
      fs::create_directories(directory, failure);
      if (failure)
        return Failed("the baseline directory " + directory.string() + " could not be created (" + failure.message() + ")",
                      "Nothing was written (" + mode + ").\n", false);
    }
    workflow::PromotionResult result = workflow::PromotionResult::New;
    const workflow::Outcome promoted = workflow::Promote(mPaths.current, mPaths.baseline, result);
    if (!promoted.Ok())
      return Failed("the baseline could not be written: " + KEXStatsTreeTextEscape::EscapeForDisplay(promoted.Sentence()),
                    Indented(promoted.reportLines) + "The baseline is left as it was (" + mode + ").\n", false);
    // The baseline now holds the current file's bytes.
    mRecord.verdict = "match";
    mRecord.baselinePresent = true;
    mHaveBaselineBytes = false;
    return Passed(iWhat + " (" + mode + ")\n" + iDetails);
  }

  void NoteDifferences(const workflow::PairVerdict& iVerdict)
  {
    mRecord.verdict = iVerdict.passed ? "match" : "differ";
    for (const Difference& difference : iVerdict.differences.differences)
    {
      if (difference.allowedBy != Allowance::None)
        ++mRecord.allowed;
      else if (UnseenByLibrary(difference) && !mOptions.deep)
        ++mRecord.unseen;
      else
        ++mRecord.failing;
      if (difference.kind != DifferenceKind::Number) continue;
      mRecord.largestAbsolute = std::max(mRecord.largestAbsolute, difference.absoluteDelta);
      mRecord.largestRelative = std::max(mRecord.largestRelative, difference.relativeDelta);
    }
  }

  // What the library's check alone said; with options in use the verdict may differ from it,
  // and the section says so rather than seem to contradict the verdict.
  std::string LibrarySection(const workflow::PairVerdict& iVerdict) const
  {
    const std::string check = mOptionsText.empty() ? "the library's check: " : "the library's check alone (without the options): ";
    if (iVerdict.libraryPassed) return check + "passed\n";
    if (iVerdict.libraryLines.empty())
      return check + "failed, printing no report line (a changed string or number prints none)\n";
    return check + "failed, printing:\n" + Indented(iVerdict.libraryLines);
  }

  std::string PathSection() const
  {
    std::string lines = "  current file:  " + mPaths.current + "\n  baseline file: " + mPaths.baseline + "\n";
    if (!mOptionsText.empty()) lines += "  options: " + mOptionsText + "\n";
    return lines;
  }

  std::string AcceptSection(const std::string& iAlternative) const
  {
    return "to accept the current file as the new baseline:\n  " + check::AcceptCommand(mPaths, mFileName) + "\n" +
           (iAlternative.empty() ? "" : "  " + iAlternative + "\n");
  }

  BaselineCheckResult Refused(const std::string& iWhy)
  {
    mResult.passed = false;
    mResult.message = "baseline check of " + mFileName + " FAILED: " + iWhy + "\n";
    return mResult;
  }

  BaselineCheckResult Failed(const std::string& iWhy, const std::string& iDetails, bool iAcceptable,
                             const std::string& iAlternative = std::string())
  {
    mResult.passed = false;
    mResult.message = "baseline check of " + mFileName + " FAILED: " + iWhy + "\n" + PathSection() + iDetails +
                      (iAcceptable ? AcceptSection(iAlternative) : "");
    mResult.acceptCommand = iAcceptable ? check::AcceptCommand(mPaths, mFileName) : std::string();
    return mResult;
  }

  BaselineCheckResult Passed(const std::string& iDetails)
  {
    mResult.passed = true;
    if (!iDetails.empty()) mResult.message = "baseline check of " + mFileName + " passed\n" + PathSection() + iDetails;
    return mResult;
  }

  KEXStatsTreeDataTree& mCurrent;
  const std::string mFileName;
  const BaselineCheckOptions& mOptions;
  const std::string mOptionsText;
  DiffOptions mDiffOptions;
  UpdateMode mMode = UpdateMode::None;
  CheckPaths mPaths;
  BaselineCheckResult mResult;
  workflow::CheckRecord mRecord;
  std::string mBaselineBytes;
  bool mHaveBaselineBytes = false;
};
} // namespace

BaselineCheckResult CheckAgainstBaseline(KEXStatsTreeDataTree& iCurrent, const std::string& iFileName,
                                         const BaselineCheckOptions& iOptions)
{
  return BaselineCheck(iCurrent, iFileName, iOptions).Run();
}
} // namespace kexstats
