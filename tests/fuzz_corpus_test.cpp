// Replays every file of the fuzz corpus through the fuzz targets' own checks, so that every
// plain and sanitizer build tests each seed and each minimized finding as a regression case.
#include "KEXStatsTreeFuzzChecks.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct CorpusFile
{
  std::string target;
  std::string path;
  std::string testName;
};

// Test names may hold only letters, digits and underscores.
std::string TestNameOf(const std::filesystem::path& iPath)
{
  std::string name = iPath.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name.empty() ? std::string("unnamed") : name;
}

std::vector<CorpusFile> CorpusOf(const std::string& iTarget)
{
  std::vector<CorpusFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KEXSTATS_FUZZ_CORPUS_DIR) + "/" + iTarget))
    if (entry.is_regular_file()) files.push_back({iTarget, entry.path().string(), TestNameOf(entry.path())});
  std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
  return files;
}

std::string NameOf(const testing::TestParamInfo<CorpusFile>& iInfo) { return iInfo.param.testName; }

// Failures name the file rather than dump its bytes.
void PrintTo(const CorpusFile& iFile, std::ostream* ioStream) { *ioStream << iFile.path; }

class TreeCorpus : public testing::TestWithParam<CorpusFile>
{
};
class FieldCorpus : public testing::TestWithParam<CorpusFile>
{
};

TEST_P(TreeCorpus, ReadsAsTheFormatSaysAndRoundTrips)
{
  const ScratchDir scratch;
  EXPECT_EQ("", KEXStatsTreeCheckTreeRoundTrip(ReadBytes(GetParam().path), scratch)) << GetParam().path;
}

TEST_P(FieldCorpus, ReadsFieldsAsTheFormatSaysAndWritesThemBack)
{
  const ScratchDir scratch;
  EXPECT_EQ("", KEXStatsTreeCheckFieldReader(ReadBytes(GetParam().path), scratch)) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, TreeCorpus, testing::ValuesIn(CorpusOf("kexstats_fuzz_tree")), NameOf);
INSTANTIATE_TEST_SUITE_P(Fuzz, FieldCorpus, testing::ValuesIn(CorpusOf("kexstats_fuzz_field")), NameOf);
} // namespace
