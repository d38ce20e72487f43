// The baseline check: resolves the paths, refuses to compare a file with itself, reads the
// rules, writes the current file, reads the baseline and holds it to the library's form,
// compares, and writes the message.
#include "KEXStatsTreeBaselineCheck.h"

#include "CheckDifferences.h"
#include "CheckPaths.h"
#include "CheckSettings.h"
#include "RunNotes.h"
#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXStatsTreeRules.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeTextEscape.h"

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
using KEXStatsTreeTextEscape::EscapeForDisplay;
using KEXStatsTreeTextEscape::NumberForDisplay;

// Each raw line, escaped for display, indented by two spaces.
std::string Indented(const std::vector<std::string>& iLines)
{
  std::string indented;
  for (const std::string& line : iLines) indented += "  " + EscapeForDisplay(line) + "\n";
  return indented;
}

std::string Listed(const std::vector<const Difference*>& iDifferences)
{
  std::string lines;
  for (const Difference* difference : iDifferences) lines += "  " + DescribeDifference(*difference) + "\n";
  return lines;
}

// The options in use, each as the message names it; empty when none is.
std::vector<std::string> DescribedOptions(const BaselineCheckOptions& iOptions)
{
  std::vector<std::string> parts;
  if (iOptions.absTolerance > 0) parts.push_back("abs tolerance " + NumberForDisplay(iOptions.absTolerance));
  if (iOptions.relTolerance > 0) parts.push_back("rel tolerance " + NumberForDisplay(iOptions.relTolerance));
  for (const std::string& path : iOptions.ignoredPaths) parts.push_back("ignoring " + path);
  if (iOptions.compare)
    parts.push_back(*iOptions.compare == Compare::LibraryCheck ? "compare as the library's check" : "compare the whole tree");
  return parts;
}

// The described options (see DescribedOptions) as one line's text.
std::string DescribeOptions(const std::vector<std::string>& iDescribed)
{
  std::string text;
  for (const std::string& part : iDescribed) text += (text.empty() ? "" : ", ") + part;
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

const char* const kBaselineFix =
  "Keep git from converting or merging stats files as text with the line '*.stats -text' in .gitattributes, and "
  "write the baseline again with the library: accept the current file (below) once its values are right.\n";

class BaselineCheck
{
public:
  BaselineCheck(KEXStatsTreeDataTree& iCurrent, const std::string& iFileName, const BaselineCheckOptions& iOptions)
    : mCurrent(iCurrent), mFileName(iFileName), mOptions(iOptions), mDescribedOptions(DescribedOptions(iOptions))
  {
  }

  BaselineCheckResult Run()
  {
    std::string error;
    if (!check::ToDiffOptions(mOptions, mJudgement.options, error) ||
        !check::ResolveCheckPaths(mFileName, mOptions, mPaths, error))
      return Refused(error);
    mResult.currentPath = mPaths.current;
    mResult.baselinePath = mPaths.baseline.path;
    const check::UpdateSettings settings = check::ReadUpdateSettings();
    if (!settings.refusal.empty())
      return Failed(settings.refusal, settings.advice + " Nothing was compared or written.\n", false);
    mMode = settings.mode;
    if (workflow::AreSameFile(mPaths.current, mPaths.baseline.path)) return SameFile();
    const workflow::Outcome rules = workflow::ReadRules(mPaths.directories.baseline.path, mRules);
    if (!rules.Ok())
      return Failed("the rules file cannot be used: " + EscapeForDisplay(rules.Sentence()),
                    "Correct it, or move it away to check without rules. Nothing was compared or written.\n", false);
    mJudgement.compare = mOptions.compare;
    mJudgement.rules = &mRules;
    mJudgement.fileName = mFileName;
    mRecord.test = check::CurrentTest();
    const std::string other = check::ClaimFile(OutputDirectory(), mFileName, mPaths.current, mRecord.test);
    if (!other.empty()) return WrittenTwice(other);
    if (!WriteCurrent()) return mResult;
    // A link made the two one file only once the current file existed; a file this check
    // replaced by a rename, or left as it was, is not the baseline.
    if (!mReplacedWhole && workflow::AreSameFile(mPaths.current, mPaths.baseline.path)) return SameFile();
    CompareWithBaseline();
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
    record.rules = {mOptions.absTolerance, mOptions.relTolerance,  mOptions.ignoredPaths, workflow::CompareWord(mOptions.compare),
                    mRules.path,           mRules.digest,          mDescribedOptions};
    record.variant = mPaths.baseline.variant;
    record.variantUsed = mPaths.baseline.variantUsed;
    record.shard = check::ShardOfThisProcess();
    record.process = check::ProcessId();
    record.time = workflow::TimeNow();
    // A file the check replaced whole holds the bytes it wrote; one written in place (through
    // a link, say) is read back, as it may be no file that reads.
    std::string writtenInPlace;
    workflow::Outcome written;
    if (!mReplacedWhole) written = workflow::ReadRegularFile(mPaths.current, writtenInPlace);
    const std::string& current = mReplacedWhole ? mCurrentBytes : writtenInPlace;
    record.currentSize = current.size();
    record.currentHash = workflow::ContentHash(current);
    if (written.Ok() && record.baselinePresent && !mHaveBaselineBytes)
      written = workflow::ReadRegularFile(mPaths.baseline.path, mBaseline.bytes);
    record.baselineSize = mBaseline.bytes.size();
    // An output as it was accepted, the usual case, has the baseline's bytes: hashed once.
    record.baselineHash = mBaseline.bytes == current ? record.currentHash : workflow::ContentHash(mBaseline.bytes);
    if (written.Ok()) written = check::EnsureProcessRecord(OutputDirectory());
    if (written.Ok()) written = workflow::WriteCheckRecord(OutputDirectory(), record);
    mResult.verdict = record.verdict;
    mResult.largestAbsoluteDifference = record.largestAbsolute;
    mResult.largestRelativeDifference = record.largestRelative;
    if (written.Ok()) return mResult;
    const std::string earlier = mResult.message;
    Failed("the run record could not be written: " + EscapeForDisplay(written.Sentence()),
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

  // Creates the output directory when it is missing, then writes the tree's bytes to the
  // current file, keeping them for the record and a promotion: a file shared with other test
  // processes may hold another process's bytes by then. The file is replaced whole, so that a
  // process reading it meanwhile never sees it half written, and left as it is when it already
  // holds these bytes (the usual case, and most of a small check's cost).
  bool WriteCurrent()
  {
    const fs::path directory = fs::path(mPaths.current).parent_path();
    std::error_code failure;
    if (!directory.empty() && !fs::is_directory(directory, failure))
    {
      fs::create_directories(directory, failure);
      if (failure)
      {
        Failed("the output directory " + EscapeForDisplay(directory.string()) + " could not be created (" +
                 failure.message() + ")",
               "Make sure the output directory (" + EscapeForDisplay(mPaths.directories.output.origin) +
                 ") can be created and written.\n",
               false);
        return false;
      }
    }
    bool written = false;
    workflow::MemoryFile& memory = workflow::MemoryFile::OfThisThread();
    workflow::CaptureReportLines([&] { written = memory.Usable() && mCurrent.WriteToFile(memory.Path().c_str()) == 1; });
    written = written && memory.Read(mCurrentBytes);
    memory.Release();
    workflow::PromotionResult replaced = workflow::PromotionResult::Unchanged;
    mReplacedWhole = written && workflow::ReplaceUnflushed(mPaths.current, mCurrentBytes, replaced).Ok();
    if (mReplacedWhole) return true;
    // A link, a special file, or a directory that takes no new file: written in place, as the
    // library writes it.
    written = false;
    const std::vector<std::string> report =
      workflow::CaptureReportLines([this, &written] { written = mCurrent.WriteToFile(mPaths.current.c_str()) == 1; });
    if (written && mCurrentBytes.empty()) written = workflow::ReadRegularFile(mPaths.current, mCurrentBytes).Ok();
    if (written) return true;
    Failed("the current file could not be written",
           "the library reported:\n" + Indented(report) + "Make sure the output directory (" +
             EscapeForDisplay(mPaths.directories.output.origin) + ") can be written.\n",
           false);
    return false;
  }

  BaselineCheckResult MissingBaseline()
  {
    mRecord.verdict = "new";
    if (mMode == UpdateMode::None)
      return Failed("there is no baseline yet: " + mPaths.baseline.path + " does not exist",
                    "The current file is kept: " + mPaths.current + "\n", true, RunWithUpdateMode(UpdateMode::Missing));
    return WriteBaseline("new baseline written", "");
  }

  BaselineCheckResult CompareWithBaseline()
  {
    workflow::StatsFile& baseline = mBaseline;
    workflow::Outcome read = workflow::ReadStatsFileBytes(mPaths.baseline.path, baseline);
    if (read.kind == workflow::OutcomeKind::Missing) return MissingBaseline();
    mRecord.baselinePresent = true;
    mHaveBaselineBytes = true;
    // The output as it was accepted, the usual case: no need to read it again and compare.
    if (read.Ok() && baseline.bytes == mCurrentBytes && workflow::PassesAgainstItsOwnBytes(mCurrent, mJudgement))
    {
      NoteDifferences(workflow::EqualTreesVerdict(mJudgement));
      return Passed("");
    }
    if (read.Ok()) read = workflow::ParseStatsBytes(mPaths.baseline.path, baseline.bytes, baseline.tree);
    if (!read.Ok()) return UnreadableBaseline(read);
    const workflow::Outcome complete = workflow::CheckComplete(baseline);
    if (!complete.Ok()) return DamagedBaseline(complete);
    const workflow::PairVerdict verdict = workflow::ComparePair(mCurrent, *baseline.tree, mJudgement);
    const DiffResult& found = verdict.differences;
    const bool libraryMode = verdict.compare == Compare::LibraryCheck;
    std::vector<const Difference*> failing, unseen, letThrough;
    for (const Difference& difference : found.differences)
    {
      if (difference.allowedBy != Allowance::None)
        letThrough.push_back(&difference);
      else
        (UnseenByLibrary(difference) && libraryMode ? unseen : failing).push_back(&difference);
    }
    NoteDifferences(verdict);

    std::string details = LibrarySection(verdict);
    if (!failing.empty())
      details += "differences that fail the check: " + std::to_string(mRecord.failing) + " (" + check::DescribePairing(found) +
                 ")\n" + Listed(failing);
    if (!unseen.empty())
      details += "warning: differences that the library's check does not see (below an s, d or PickedObject item, or in "
                 "the root's content): " + std::to_string(mRecord.unseen) + "; the whole-tree comparison fails on them\n" +
                 Listed(unseen);
    if (!letThrough.empty())
      details += "let through by the options and rules: " + std::to_string(mRecord.allowed) + "\n" + Listed(letThrough);
    const long unlisted = found.found - static_cast<long>(found.differences.size());
    if (unlisted > 0)
    {
      const std::string most = std::to_string(mOptions.maxListedDifferences);
      details += "and " + std::to_string(unlisted) + " more difference(s) not listed here (the first " + most +
                 " that count and " + most + " let through are; maxListedDifferences 0 lists them all, as kexstats diff "
                 "does)\n";
    }
    if (!verdict.passed)
    {
      if (mMode == UpdateMode::All) return WriteBaseline("baseline replaced, it failed the check", details);
      return Failed(Why(verdict), details, true, RunWithUpdateMode(UpdateMode::All));
    }
    if (unseen.empty() && letThrough.empty()) return Passed("");
    return Passed(details + (unseen.empty() ? "" : AcceptSection(check::AcceptCommand(mPaths, mFileName), "")));
  }

  // What failed, for the first line of the message.
  static std::string Why(const workflow::PairVerdict& iVerdict)
  {
    if (iVerdict.libraryPassed) return "the whole tree differs where the library's check does not look";
    if (iVerdict.differences.allowed == 0) return "the library's check failed";
    return "differences remain after the options and rules";
  }

  BaselineCheckResult UnreadableBaseline(const workflow::Outcome& iRead)
  {
    mRecord.verdict = "unreadable";
    // The library's lines say how reading stopped; the cause found in the bytes says why.
    const std::string cause = "  " + EscapeForDisplay(iRead.Sentence()) + "\n";
    const std::string details =
      iRead.kind == workflow::OutcomeKind::NotStatsFile ? "the library reported:\n" + Indented(iRead.reportLines) + cause : cause;
    if (mMode == UpdateMode::All) return WriteBaseline("baseline replaced, it could not be read", details);
    return Failed("the baseline could not be read", details, true, RunWithUpdateMode(UpdateMode::All));
  }

  // A baseline that reads, as another tree than its bytes say: compared, it could pass or fail
  // on data that is not there.
  BaselineCheckResult DamagedBaseline(const workflow::Outcome& iComplete)
  {
    mRecord.verdict = "differ";
    const std::string details = "  " + EscapeForDisplay(iComplete.Sentence()) + "\n" + kBaselineFix;
    if (mMode == UpdateMode::All) return WriteBaseline("baseline replaced, it was not in the form the library writes", details);
    return Failed("the baseline is not in the form the library writes, so what it holds is not what it says", details, true,
                  RunWithUpdateMode(UpdateMode::All));
  }

  // Promotes the current file to the baseline, as the update mode asked; iWhat and iDetails
  // say why in the message of the pass.
  BaselineCheckResult WriteBaseline(const std::string& iWhat, const std::string& iDetails)
  {
    const std::string mode = ModeSetting(mMode);
    const std::string& directory = mPaths.directories.baseline.path;
    std::error_code failure;
    if (!fs::is_directory(directory, failure))
    {
      fs::create_directories(directory, failure);
      if (failure)
        return Failed("the baseline directory " + directory + " could not be created (" + failure.message() + ")",
                      "Nothing was written (" + mode + ").\n", false);
    }
    workflow::Promotion promotion;
    workflow::Outcome promoted =
      promotion.StageBytesFor(mPaths.current, mCurrentBytes, directory, mFileName, mPaths.baseline.variant);
    if (promoted.Ok()) promoted = promotion.Commit();
    if (!promoted.Ok())
      return Failed("the baseline could not be written: " + EscapeForDisplay(promoted.Sentence()),
                    Indented(promoted.reportLines) + "The baseline is left as it was (" + mode + ").\n", false);
    // The baseline now holds the current file's bytes: the generic one, or the variant's when
    // they differ from the generic one's.
    mPaths.baseline = workflow::ChooseBaseline(directory, mFileName, mPaths.baseline.variant);
    mRecord.verdict = "match";
    mRecord.baselinePresent = true;
    mHaveBaselineBytes = false;
    const std::string removed = promotion.VariantRemoved().empty()
                                  ? ""
                                  : "; " + promotion.VariantRemoved() + " removed, as the generic baseline holds the same";
    return Passed(iWhat + " (" + mode + "): " + promotion.BaselinePath() + removed + "\n" + iDetails);
  }

  // The record's counts of what failed, what the library's check does not see and what was let
  // through, and its largest differences of numbers, over every difference, listed or not.
  void NoteDifferences(const workflow::PairVerdict& iVerdict)
  {
    const DiffResult& found = iVerdict.differences;
    mRecord.verdict = iVerdict.passed ? "match" : "differ";
    const long unseen = iVerdict.compare == Compare::LibraryCheck
                          ? found.Count(LibraryView::BelowTypedItem) + found.Count(LibraryView::ContentIgnored)
                          : 0;
    mRecord.failing = found.Total() - unseen;
    mRecord.unseen = unseen;
    mRecord.allowed = found.allowed;
    mRecord.largestAbsolute = found.largestAbsoluteDelta;
    mRecord.largestRelative = found.largestRelativeDelta;
  }

  // What the library's check alone said, and when it would have decided otherwise.
  std::string LibrarySection(const workflow::PairVerdict& iVerdict) const
  {
    const std::string note = workflow::LibraryCheckNote(iVerdict);
    const std::string noteLine = note.empty() ? "" : EscapeForDisplay(note) + "\n";
    if (iVerdict.libraryPassed) return "the library's check: passed\n" + noteLine;
    if (iVerdict.libraryLines.empty())
      return "the library's check: failed, printing no report line (a changed string or number prints none)\n" + noteLine;
    return "the library's check: failed, printing:\n" + Indented(iVerdict.libraryLines) + noteLine;
  }

  std::string PathSection() const
  {
    std::string lines = "  current file:  " + mPaths.current + "\n  baseline file: " + mPaths.baseline.path + "\n";
    if (!mPaths.baseline.variant.empty()) lines += "  baseline: " + mPaths.baseline.Description() + "\n";
    if (!mRules.path.empty())
      lines += "  rules: " + EscapeForDisplay(mRules.path) + " (" + std::to_string(mRules.rules.size()) + " rule(s))\n";
    if (!mDescribedOptions.empty()) lines += "  options: " + DescribeOptions(mDescribedOptions) + "\n";
    return lines;
  }

  // The accept command iCommand (see check::AcceptCommand) and iAlternative, as the message
  // offers them.
  static std::string AcceptSection(const std::string& iCommand, const std::string& iAlternative)
  {
    return "to accept the current file as the new baseline:\n  " + iCommand + "\n" +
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
    mResult.acceptCommand = iAcceptable ? check::AcceptCommand(mPaths, mFileName) : std::string();
    mResult.message = "baseline check of " + mFileName + " FAILED: " + iWhy + "\n" + PathSection() + iDetails +
                      (iAcceptable ? AcceptSection(mResult.acceptCommand, iAlternative) : "");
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
  // The options in use as the message and the record name them.
  const std::vector<std::string> mDescribedOptions;
  workflow::Judgement mJudgement;
  workflow::Rules mRules;
  UpdateMode mMode = UpdateMode::None;
  CheckPaths mPaths;
  // The bytes of the current file as this check wrote them, and whether it holds them by a
  // rename of a file of the check's own (or held them already).
  std::string mCurrentBytes;
  bool mReplacedWhole = false;
  BaselineCheckResult mResult;
  workflow::CheckRecord mRecord;
  // The baseline as the comparison read it, and whether its bytes are still those of the file
  // (not once a promotion replaced it).
  workflow::StatsFile mBaseline;
  bool mHaveBaselineBytes = false;
};
} // namespace

BaselineCheckResult CheckAgainstBaseline(KEXStatsTreeDataTree& iCurrent, const std::string& iFileName,
                                         const BaselineCheckOptions& iOptions)
{
  return BaselineCheck(iCurrent, iFileName, iOptions).Run();
}
} // namespace kexstats
