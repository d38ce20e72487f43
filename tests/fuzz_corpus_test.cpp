// Replays every file of the fuzz corpus through the fuzz targets' own checks, so that every
// plain and sanitizer build tests each seed and each minimized finding as a regression case.
#include "KEXStatsTreeFuzzChecks.h"
#include "corpus_files.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The files of one fuzz target's corpus.
std::vector<std::string> CorpusOf(const std::string& iTarget)
{
  return PathsInDirectory(std::string(KEXSTATS_FUZZ_CORPUS_DIR) + "/" + iTarget);
}

class TreeCorpus : public testing::TestWithParam<std::string>
{
};
class FieldCorpus : public testing::TestWithParam<std::string>
{
};

TEST_P(TreeCorpus, ReadsAsTheFormatSaysAndRoundTrips)
{
  const ScratchDir scratch;
  EXPECT_EQ("", KEXStatsTreeCheckTreeRoundTrip(ReadBytes(GetParam()), scratch)) << GetParam();
}

TEST_P(FieldCorpus, ReadsFieldsAsTheFormatSaysAndWritesThemBack)
{
  const ScratchDir scratch;
  EXPECT_EQ("", KEXStatsTreeCheckFieldReader(ReadBytes(GetParam()), scratch)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Fuzz, TreeCorpus, testing::ValuesIn(CorpusOf("kexstats_fuzz_tree")), CorpusTestName);
INSTANTIATE_TEST_SUITE_P(Fuzz, FieldCorpus, testing::ValuesIn(CorpusOf("kexstats_fuzz_field")), CorpusTestName);
} // namespace
