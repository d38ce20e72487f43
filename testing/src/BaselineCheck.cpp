// The baseline check: resolves the paths, refuses to compare a file with itself, writes the
// current file, reads and compares the baseline, decides the verdict and writes the message.
#include "KEXStatsTreeBaselineCheck.h"

#include "CheckDifferences.h"
#include "CheckPaths.h"
#include "CheckSettings.h"
#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeItemAccess.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

namespace kexstats
{
namespace
{
namespace fs = std::filesystem;
using check::CheckPaths;
using check::UpdateMode;

// Each line of iText indented by two spaces.
std::string Indented(const std::string& iText)
{
  std::string indented;
  std::istringstream lines(iText);
  for (std::string line; std::getline(lines, line);) indented += "  " + line + "\n";
  return indented;
}

std::string Listed(const std::vector<const Difference*>& iDifferences)
{
  std::string lines;
  for (const Difference* difference : iDifferences) lines += "  " + check::DescribeCheckedDifference(*difference) + "\n";
  return lines;
}

// The options in use as the message names them; empty when none is.
std::string DescribeOptions(const BaselineCheckOptions& iOptions)
{
  std::string parts;
  const auto add = [&parts](const std::string& iPart) { parts += (parts.empty() ? "" : ", ") + iPart; };
  if (iOptions.absTolerance > 0) add("abs tolerance " + check::NumberText(iOptions.absTolerance));
  if (iOptions.relTolerance > 0) add("rel tolerance " + check::NumberText(iOptions.relTolerance));
  for (const std::string& path : iOptions.ignoredPaths) add("ignoring " + path);
  if (iOptions.deep) add("deep");
  return parts;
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
    if (check::AreSameFile(mPaths.current, mPaths.baseline)) return SameFile();
    if (!WriteCurrent()) return mResult;
    // A link made the two one file only once the current file existed.
    if (check::AreSameFile(mPaths.current, mPaths.baseline)) return SameFile();
    std::error_code failure;
    if (!fs::exists(mPaths.baseline, failure) && !failure) return MissingBaseline();
    return Compare();
  }

private:
  BaselineCheckResult SameFile()
  {
    return Failed("the current file and the baseline are one file: the check would compare the file with itself and "
                  "pass whatever the data",
                  check::SameFileRefusal(mPaths), false);
  }

  bool WriteCurrent()
  {
    bool written = false;
    const std::string report = CaptureReportLines([this, &written] { written = mCurrent.WriteToFile(mPaths.current.c_str()) == 1; });
    if (written) return true;
    Failed("the current file could not be written",
           "the library reported:\n" + Indented(report) + "Make sure the output directory (" + mPaths.currentSource +
             ") exists and can be written.\n",
           false);
    return false;
  }

  BaselineCheckResult MissingBaseline()
  {
    if (mMode == UpdateMode::None)
      return Failed("there is no baseline yet: " + mPaths.baseline + " does not exist",
                    "The current file is kept: " + mPaths.current + "\n", true, RunWithUpdateMode(UpdateMode::Missing));
    return WriteBaseline("new baseline written", "");
  }

  BaselineCheckResult Compare()
  {
    TreePtr baseline = ReadBaseline();
    if (!baseline) return mResult;
    bool libraryPassed = false;
    const std::string libraryLines = CaptureReportLines([this, &baseline, &libraryPassed] { libraryPassed = mCurrent.IsSameAs(*baseline) == 1; });
    const DiffResult found = DiffTrees(mCurrent, *baseline, mDiffOptions);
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
    const bool passed = mOptionsText.empty() ? libraryPassed : found.verdict;

    std::string details = LibrarySection(libraryPassed, libraryLines);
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

  TreePtr ReadBaseline()
  {
    std::string report;
    TreePtr baseline = LoadTree(mPaths.baseline, report);
    if (baseline) return baseline;
    const std::string details = "the library reported:\n" + Indented(report);
    if (mMode == UpdateMode::All)
      WriteBaseline("baseline replaced, it could not be read", details);
    else
      Failed("the baseline could not be read", details, true, RunWithUpdateMode(UpdateMode::All));
    return nullptr;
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
    std::string bytes;
    std::string error = ReadRegularFile(mPaths.current, bytes);
    if (!error.empty()) return Failed("the current file could not be read back: " + error, "Nothing was written.\n", false);
    PromotionOutcome outcome = PromotionOutcome::New;
    error = PromoteBaseline(mPaths.baseline, bytes, CheckBaselineCandidate, outcome);
    if (!error.empty())
      return Failed("the baseline could not be written: " + error, "The baseline is left as it was (" + mode + ").\n", false);
    return Passed(iWhat + " (" + mode + ")\n" + iDetails);
  }

  std::string LibrarySection(bool iPassed, const std::string& iLines) const
  {
    if (iPassed) return "the library's check: passed\n";
    if (iLines.empty()) return "the library's check: failed, printing no report line (a changed string or number prints none)\n";
    return "the library's check: failed, printing:\n" + Indented(iLines);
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
};
} // namespace

BaselineCheckResult CheckAgainstBaseline(KEXStatsTreeDataTree& iCurrent, const std::string& iFileName,
                                         const BaselineCheckOptions& iOptions)
{
  return BaselineCheck(iCurrent, iFileName, iOptions).Run();
}
} // namespace kexstats
