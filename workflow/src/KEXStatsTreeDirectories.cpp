// Resolution of the output and baseline directories, and the path join.
#include "KEXStatsTreeDirectories.h"

#include "KEXStatsTreeEnvVar.h"
#include "KEXUnicodeString.h"

namespace kexstats
{
namespace workflow
{
namespace
{
std::string ValueOf(KEXStatsTreeEnvVarString& ioSetting)
{
  return ioSetting.GetStringValue().ConvertToChar();
}

// The path is normalised, while the description quotes the value as it was given.
Directory FromOption(const std::string& iValue, const std::string& iName)
{
  return Directory{NormalisedPath(iValue), DirectorySource::Option, iName + " '" + iValue + "'"};
}

Directory FromVariable(const std::string& iValue, const std::string& iOrigin)
{
  return Directory{NormalisedPath(iValue), DirectorySource::Variable, iOrigin};
}

Directory Output(const DirectoryOptions& iOptions)
{
  // An empty option counts as not given, so the variable is asked next. When that is empty too,
  // the path is empty and the source is Unset.
  if (!iOptions.output.empty()) return FromOption(iOptions.output, iOptions.outputName);
  const std::string value = ValueOf(KEXStatsTreeEnvOptions::_OutputPath);
  if (value.empty()) return Directory{std::string(), DirectorySource::Unset, "ZUL_PQS_OUT not set"};
  return FromVariable(value, "ZUL_PQS_OUT=" + value);
}

// The first value that is not empty wins: the option, then _InputPath, then _ZULPQSInputPath. The
// description of the last also says that the one before it was not set.
Directory Baseline(const DirectoryOptions& iOptions)
{
  if (!iOptions.baseline.empty()) return FromOption(iOptions.baseline, iOptions.baselineName);
  const std::string first = ValueOf(KEXStatsTreeEnvOptions::_InputPath);
  if (!first.empty()) return FromVariable(first, "KEXStatsTree_InputPath=" + first);
  const std::string second = ValueOf(KEXStatsTreeEnvOptions::_ZULPQSInputPath);
  if (!second.empty()) return FromVariable(second, "ZUL_PQS_IN=" + second + " (KEXStatsTree_InputPath not set)");
  return Directory{std::string(), DirectorySource::Unset, "KEXStatsTree_InputPath and ZUL_PQS_IN not set"};
}
} // namespace

Directories ResolveDirectories(const DirectoryOptions& iOptions)
{
  return Directories{Output(iOptions), Baseline(iOptions)};
}

std::string NormalisedPath(const std::string& iPath)
{
  // A slash is dropped when the text kept so far ends in one, so "a//b/" becomes "a/b/" here and
  // "a/b" below. "." and ".." stay as they are.
  std::string path;
  for (char c : iPath)
    if (c != '/' || path.empty() || path.back() != '/') path += c;
  // The size test keeps the root: "//" has become "/" and must not end up empty.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string JoinPath(const std::string& iDirectory, const std::string& iName)
{
  const std::string directory = NormalisedPath(iDirectory);
  // With no directory the name stands alone, since a slash before it would make it absolute. The
  // root already ends in its slash, so "/" and "x" give "/x".
  if (directory.empty()) return iName;
  return directory == "/" ? directory + iName : directory + "/" + iName;
}
} // namespace workflow
} // namespace kexstats
