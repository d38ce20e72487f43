// Where a run's stats files are: the output directory of current files and the baseline
// directory, each from an option or else from the library's environment variables, with where
// it came from; and the one join of a directory and a file name.
#ifndef KEXSTATS_WORKFLOW_DIRECTORIES_H
#define KEXSTATS_WORKFLOW_DIRECTORIES_H

#include <string>

namespace kexstats
{
namespace workflow
{
enum class DirectorySource
{
  Option,   // given by the caller (an option of the tool or of the companion)
  Variable, // from the library's environment variables, as its path functions read them
  Unset     // neither: file names stand alone, relative to the working directory
};

struct Directory
{
  // Normalised (see NormalisedPath); empty when Unset.
  std::string path;
  DirectorySource source = DirectorySource::Unset;
  // For people, raw: "--output-dir '/out'", "ZUL_PQS_OUT=/out",
  // "ZUL_PQS_IN=/b (KEXStatsTree_InputPath not set)", "ZUL_PQS_OUT not set".
  std::string origin;

  bool Known() const { return source != DirectorySource::Unset; }
};

struct Directories
{
  Directory output;
  Directory baseline;

  // At least one of them came from the environment or from nowhere.
  bool FromEnvironment() const
  {
    return output.source != DirectorySource::Option || baseline.source != DirectorySource::Option;
  }
};

// What the caller gives: each directory's option value (empty when not given) and the
// option's name as its messages call it ("--output-dir", "outputDirectory").
struct DirectoryOptions
{
  std::string output;
  std::string outputName;
  std::string baseline;
  std::string baselineName;
};

// Each directory from its option, else from the library's settings, read once per process as
// the library reads them: "ZUL_PQS_OUT" for the output; "KEXStatsTree_InputPath", or when that
// is empty "ZUL_PQS_IN", for the baselines.
Directories ResolveDirectories(const DirectoryOptions& iOptions);

// The path with each run of '/' made one and no '/' at the end (but for "/" itself).
std::string NormalisedPath(const std::string& iPath);

// iName in iDirectory: the normalised directory, one '/', the name; the name alone when the
// directory is empty, as the library's path functions join them.
std::string JoinPath(const std::string& iDirectory, const std::string& iName);
} // namespace workflow
} // namespace kexstats

#endif
