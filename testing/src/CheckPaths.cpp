// Path resolution of the baseline check and the texts that name its directories.
#include "CheckPaths.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreeUtils.h"
#include "KEXSystem.h"
#include "KEXUnicodeString.h"

#include <filesystem>
#include <system_error>

namespace kexstats
{
namespace check
{
namespace
{
namespace fs = std::filesystem;

std::string ValueOf(KEXStatsTreeEnvVarString& ioSetting)
{
  return ioSetting.GetStringValue().ConvertToChar();
}

std::string Setting(const char* iName, const std::string& iValue)
{
  return iValue.empty() ? std::string(iName) + " not set" : std::string(iName) + "=" + iValue;
}

bool JoinOption(const std::string& iDirectory, const std::string& iFileName, std::string& oPath)
{
  KEXUnicodeString path(iDirectory.c_str());
  KEXUnicodeString name(iFileName.c_str());
  if (KEXMakePath(&path, &name) != 0) return false;
  oPath = path.ConvertToChar();
  return true;
}

bool ResolveCurrent(const std::string& iFileName, const BaselineCheckOptions& iOptions, CheckPaths& ioPaths)
{
  if (!iOptions.outputDirectory.empty())
  {
    ioPaths.currentSource = "outputDirectory '" + iOptions.outputDirectory + "'";
    return JoinOption(iOptions.outputDirectory, iFileName, ioPaths.current);
  }
  ioPaths.fromEnvironment = true;
  ioPaths.currentSource = Setting("ZUL_PQS_OUT", ValueOf(KEXStatsTreeEnvOptions::_OutputPath));
  KEXUnicodeString path;
  if (!KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName(iFileName.c_str(), path)) return false;
  ioPaths.current = path.ConvertToChar();
  return true;
}

bool ResolveBaseline(const std::string& iFileName, const BaselineCheckOptions& iOptions, CheckPaths& ioPaths)
{
  if (!iOptions.baselineDirectory.empty())
  {
    ioPaths.baselineSource = "baselineDirectory '" + iOptions.baselineDirectory + "'";
    return JoinOption(iOptions.baselineDirectory, iFileName, ioPaths.baseline);
  }
  ioPaths.fromEnvironment = true;
  const std::string first = ValueOf(KEXStatsTreeEnvOptions::_InputPath);
  if (!first.empty())
    ioPaths.baselineSource = Setting("KEXStatsTree_InputPath", first);
  else
  {
    const std::string second = ValueOf(KEXStatsTreeEnvOptions::_ZULPQSInputPath);
    ioPaths.baselineSource = second.empty() ? std::string("KEXStatsTree_InputPath and ZUL_PQS_IN not set")
                                            : Setting("ZUL_PQS_IN", second) + " (KEXStatsTree_InputPath not set)";
  }
  KEXUnicodeString path;
  if (!KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName(iFileName.c_str(), path)) return false;
  ioPaths.baseline = path.ConvertToChar();
  return true;
}

// The path with symbolic links, "." and ".." resolved as far as it exists, absolute.
fs::path Resolved(const std::string& iPath)
{
  std::error_code failure;
  const fs::path absolute = fs::absolute(iPath, failure);
  const fs::path resolved = fs::weakly_canonical(absolute, failure);
  return failure ? absolute.lexically_normal() : resolved;
}

std::string AbsoluteDirectoryOf(const std::string& iPath)
{
  return Resolved(iPath).parent_path().string();
}

// iText as one shell word: as it is when it holds only safe characters, else in single quotes.
std::string ShellWord(const std::string& iText)
{
  const std::string safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+.,/:=@%";
  if (!iText.empty() && iText.find_first_not_of(safe) == std::string::npos) return iText;
  std::string quoted = "'";
  for (char c : iText) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
} // namespace

bool ResolveCheckPaths(const std::string& iFileName, const BaselineCheckOptions& iOptions, CheckPaths& oPaths,
                       std::string& oError)
{
  oPaths = CheckPaths();
  if (!IsPlainFileName(iFileName))
  {
    oError = "the stats file name must be a plain file name such as part.stats, not '" + iFileName + "'";
    return false;
  }
  if (!ResolveCurrent(iFileName, iOptions, oPaths) || !ResolveBaseline(iFileName, iOptions, oPaths))
  {
    oError = "the paths of " + iFileName + " could not be formed";
    return false;
  }
  return true;
}

bool AreSameFile(const std::string& iFirst, const std::string& iSecond)
{
  if (Resolved(iFirst) == Resolved(iSecond)) return true;
  std::error_code failure;
  return fs::equivalent(iFirst, iSecond, failure) && !failure;
}

std::string SameFileRefusal(const CheckPaths& iPaths)
{
  std::string text = "  current file from:  " + iPaths.currentSource + "\n  baseline file from: " + iPaths.baselineSource + "\n";
  if (iPaths.fromEnvironment)
    return text + "Set ZUL_PQS_OUT to the directory for current files and KEXStatsTree_InputPath (or ZUL_PQS_IN) to the "
                  "directory of the baselines: two different directories.\n";
  return text + "Pass two different directories as outputDirectory and baselineDirectory.\n";
}

std::string AcceptCommand(const CheckPaths& iPaths, const std::string& iFileName)
{
  const std::string baselineDirectory = AbsoluteDirectoryOf(iPaths.baseline);
  std::error_code failure;
  const std::string mkdir = fs::is_directory(baselineDirectory, failure) ? "" : "mkdir -p " + ShellWord(baselineDirectory) + " && ";
  return mkdir + "ZUL_PQS_OUT=" + ShellWord(AbsoluteDirectoryOf(iPaths.current)) +
         " KEXStatsTree_InputPath=" + ShellWord(baselineDirectory) + " kexstats accept " + ShellWord(iFileName);
}
} // namespace check
} // namespace kexstats
