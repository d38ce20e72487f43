// Path resolution of the baseline check and the texts that name its directories.
#include "CheckPaths.h"

#include "KEXStatsTreeFiles.h"

#include <filesystem>
#include <system_error>

namespace kexstats
{
namespace check
{
namespace
{
namespace fs = std::filesystem;

std::string AbsoluteDirectoryOf(const std::string& iPath)
{
  // Resolves symbolic links in the part of the path that exists, so the printed directory holds
  // from any working directory. Where that fails, the absolute path is only tidied as text. iPath
  // names a file, and parent_path drops that last part.
  std::error_code failure;
  const fs::path absolute = fs::absolute(iPath, failure);
  const fs::path resolved = fs::weakly_canonical(absolute, failure);
  return (failure ? absolute.lexically_normal() : resolved).parent_path().string();
}

// iText as one shell word: as it is when it holds only safe characters, else in single quotes.
std::string ShellWord(const std::string& iText)
{
  const std::string safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+.,/:=@%";
  if (!iText.empty() && iText.find_first_not_of(safe) == std::string::npos) return iText;
  // A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
  // quote and opens the word again: it's becomes 'it'\''s'. An empty text becomes ''.
  std::string quoted = "'";
  for (char c : iText) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
} // namespace

bool ResolveCheckPaths(const std::string& iFileName, const BaselineCheckOptions& iOptions, CheckPaths& oPaths,
                       std::string& oError)
{
  oPaths = CheckPaths();
  if (!workflow::IsPlainFileName(iFileName))
  {
    oError = "the stats file name must be a plain file name such as part.stats, not '" + iFileName + "'";
    return false;
  }
  const std::string variant = iOptions.variant.empty() ? workflow::VariantFromEnvironment() : iOptions.variant;
  // CheckVariantName returns its complaint, or an empty string for a usable name, so this also
  // clears oError for the steps below.
  oError = workflow::CheckVariantName(variant);
  if (!oError.empty()) return false;
  // Each directory goes in with the name of its option, which the refusals can then quote as the
  // directory's origin.
  oPaths.directories = workflow::ResolveDirectories(
    {iOptions.outputDirectory, "outputDirectory", iOptions.baselineDirectory, "baselineDirectory"});
  if (!oPaths.directories.baseline.Known())
  {
    oError = "no baseline directory: set KEXStatsTree_InputPath (or ZUL_PQS_IN) to the directory of the baselines, or "
             "give baselineDirectory in the options; without one the check would read and write baselines wherever "
             "the test runs";
    return false;
  }
  oPaths.current = workflow::JoinPath(oPaths.directories.output.path, iFileName);
  oPaths.baseline = workflow::ChooseBaseline(oPaths.directories.baseline.path, iFileName, variant);
  return true;
}

std::string SameFileRefusal(const CheckPaths& iPaths)
{
  std::string text = "  current file from:  " + iPaths.directories.output.origin +
                     "\n  baseline file from: " + iPaths.directories.baseline.origin + "\n";
  if (iPaths.directories.FromEnvironment())
    return text + "Set ZUL_PQS_OUT to the directory for current files and KEXStatsTree_InputPath (or ZUL_PQS_IN) to the "
                  "directory of the baselines: two different directories.\n";
  return text + "Pass two different directories as outputDirectory and baselineDirectory.\n";
}

std::string AcceptCommand(const CheckPaths& iPaths, const std::string& iFileName)
{
  const std::string baselineDirectory = AbsoluteDirectoryOf(iPaths.baseline.path);
  std::error_code failure;
  // The overload with an error code does not throw: a directory that cannot be examined counts as
  // absent, and mkdir -p succeeds on one that exists.
  const std::string mkdir = fs::is_directory(baselineDirectory, failure) ? "" : "mkdir -p " + ShellWord(baselineDirectory) + " && ";
  // The variant asked for is named also when the generic file was compared with, so accepting then
  // creates the variant's own baseline.
  const std::string variant = iPaths.baseline.variant.empty() ? "" : "--variant " + ShellWord(iPaths.baseline.variant) + " ";
  return mkdir + "ZUL_PQS_OUT=" + ShellWord(AbsoluteDirectoryOf(iPaths.current)) +
         " KEXStatsTree_InputPath=" + ShellWord(baselineDirectory) + " kexstats accept " + variant + ShellWord(iFileName);
}
} // namespace check
} // namespace kexstats
