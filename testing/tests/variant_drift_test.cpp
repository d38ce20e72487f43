// Variant baselines with real last-bit drift: the same computation built as written and with
// reassociation gives neighbouring doubles; each build passes against its own variant, the
// variant is written only because it differs from the generic baseline, and neither build
// passes against the other's baseline.
#include "scratch_dir.h"
#include "test_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
struct BuildRun
{
  int status;
  std::string out;
};

// Runs one build of the fixture with the scratch directories, iVariant (empty: none) and
// iUpdate (empty: none).
BuildRun RunBuild(const ScratchDir& iScratch, const char* iProgram, const std::string& iVariant, const std::string& iUpdate)
{
  const std::string out = iScratch.File("message.txt");
  const std::string command = "env -u CI -u KEXSTATS_VARIANT -u KEXSTATS_UPDATE_BASELINES ZUL_PQS_OUT=" + iScratch.File("out") +
                              " KEXStatsTree_InputPath=" + iScratch.File("in") +
                              (iVariant.empty() ? "" : " KEXSTATS_VARIANT=" + iVariant) +
                              (iUpdate.empty() ? "" : " KEXSTATS_UPDATE_BASELINES=" + iUpdate) + " " + iProgram + " > " + out;
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out)};
}

TEST(VariantDrift, EachBuildPassesWithItsOwnVariant)
{
  ScratchDir scratch;
  std::filesystem::create_directories(scratch.File("out"));
  const std::string generic = scratch.File("in/Drift.Sum.stats");
  const std::string fast = scratch.File("in/Drift.Sum.fast.stats");

  const BuildRun first = RunBuild(scratch, KEXSTATS_DRIFT_AS_WRITTEN, "", "missing");
  ASSERT_EQ(0, first.status) << first.out;
  ASSERT_TRUE(std::filesystem::exists(generic));

  const BuildRun drifted = RunBuild(scratch, KEXSTATS_DRIFT_REASSOCIATED, "fast", "");
  EXPECT_EQ(1, drifted.status) << "the two builds must compute different doubles:\n" << drifted.out;
  EXPECT_TRUE(Contains(drifted.out, "  baseline: the generic baseline (there is no Drift.Sum.fast.stats)\n")) << drifted.out;
  EXPECT_TRUE(Contains(drifted.out, "/2 (\"drift sum [mm]\") number: d ")) << drifted.out;

  const BuildRun written = RunBuild(scratch, KEXSTATS_DRIFT_REASSOCIATED, "fast", "all");
  EXPECT_EQ(0, written.status) << written.out;
  EXPECT_TRUE(Contains(written.out, "baseline replaced, it failed the check (KEXSTATS_UPDATE_BASELINES=all): " + fast + "\n"))
      << written.out;
  EXPECT_NE(ReadBytes(generic), ReadBytes(fast));

  const BuildRun fastPasses = RunBuild(scratch, KEXSTATS_DRIFT_REASSOCIATED, "fast", "");
  EXPECT_EQ(0, fastPasses.status) << fastPasses.out;
  EXPECT_EQ("", fastPasses.out);
  const BuildRun plainPasses = RunBuild(scratch, KEXSTATS_DRIFT_AS_WRITTEN, "o0", "");
  EXPECT_EQ(0, plainPasses.status) << plainPasses.out;
  EXPECT_EQ("", plainPasses.out);
  const BuildRun plainAgainstFast = RunBuild(scratch, KEXSTATS_DRIFT_AS_WRITTEN, "fast", "");
  EXPECT_EQ(1, plainAgainstFast.status) << plainAgainstFast.out;
  EXPECT_TRUE(Contains(plainAgainstFast.out, "  baseline: the variant fast (Drift.Sum.fast.stats)\n")) << plainAgainstFast.out;
  EXPECT_EQ(1, RunBuild(scratch, KEXSTATS_DRIFT_REASSOCIATED, "", "").status) << "without its variant the drift fails";

  // The generic build accepted again under the fast variant: its bytes are the generic
  // baseline's, so no variant is needed and the one there goes.
  const BuildRun back = RunBuild(scratch, KEXSTATS_DRIFT_AS_WRITTEN, "fast", "all");
  EXPECT_EQ(0, back.status) << back.out;
  EXPECT_TRUE(Contains(back.out, fast + " removed, as the generic baseline holds the same\n")) << back.out;
  EXPECT_FALSE(std::filesystem::exists(fast));
}
} // namespace
