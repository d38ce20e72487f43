// Tests of the baseline store and the files below it: promotion outcomes, what is refused, symbolic links, special
// files, long names and a write under a file-size limit, each leaving no temporary file.
#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeStatsFile.h"

#include "child_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace workflow = kexstats::workflow;
using PromotionOutcome = workflow::PromotionResult;

// Runs promotions on real files in a scratch directory, mostly through Promote, which stages bytes
// in a temporary file, has them checked, and commits them over the target. Tests that look between
// these two steps call StageFile and Commit themselves. Directory listings after success, refusal
// and abandonment show that no temporary file stays. kStatsA and kStatsB both read as stats files
// and differ, while kNotStats has an item type that the reader rejects.
const std::string kStatsA = "Demo|\ns|a|||\n";
const std::string kStatsB = "Demo|\nd|1.5|||\n";
const std::string kNotStats = "Demo|\nnope|x|||\n";

mode_t ModeOf(const std::string& iPath)
{
  struct stat status;
  // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
  // file type; 0 also stands for a file that cannot be reached.
  return ::stat(iPath.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Stages and commits iBytes with the baseline rule; what failed, as one line, or "".
std::string Promote(const std::string& iTarget, const std::string& iBytes, PromotionOutcome& oOutcome)
{
  workflow::StagedFile staged;
  workflow::Outcome outcome = workflow::StageFile(iTarget, iBytes, workflow::CheckBaselineCandidate, staged);
  if (outcome.Ok()) outcome = staged.Commit();
  // Result is asked for only after a successful commit, so on failure oOutcome keeps the caller's
  // value.
  if (outcome.Ok()) oOutcome = staged.Result();
  std::string text = outcome.Sentence();
  for (const std::string& line : outcome.reportLines) text += " " + line;
  return text;
}

TEST(BaselineStore, PromotesNewChangedAndUnchangedBaselinesKeepingPermissions)
{
  ScratchDir dir;
  const std::string target = dir.File("a.stats");
  // The mask belongs to the whole process, so it is fixed here for a known result, 0666 & ~027 =
  // 0640, and put back at the end.
  const mode_t savedMask = ::umask(027);
  // The steps build on one another over a single target: the first creates it, the second promotes
  // the same bytes, the third other bytes. With 0604 the last step also shows that the umask is
  // not applied to kept permissions, as 0604 & ~027 would be 0600.
  struct Step
  {
    const std::string* bytes;
    PromotionOutcome outcome;
    mode_t modeBefore; // 0: leave as it is
    mode_t modeAfter;
  } steps[] = {
    {&kStatsA, PromotionOutcome::New, 0, 0640}, // 0666 less the umask
    {&kStatsA, PromotionOutcome::Unchanged, 0, 0640},
    {&kStatsB, PromotionOutcome::Changed, 0604, 0604}, // the old file's permissions
  };
  for (const Step& step : steps)
  {
    if (step.modeBefore) { ASSERT_EQ(0, ::chmod(target.c_str(), step.modeBefore)); }
    PromotionOutcome outcome = PromotionOutcome::Unchanged;
    EXPECT_EQ("", Promote(target, *step.bytes, outcome));
    EXPECT_EQ(step.outcome, outcome);
    EXPECT_EQ(*step.bytes, ReadBytes(target));
    EXPECT_EQ(step.modeAfter, ModeOf(target));
    EXPECT_EQ(std::vector<std::string>{"a.stats"}, ListDirectory(dir.Path())) << "no temporary file is left";
  }
  ::umask(savedMask);
}

TEST(BaselineStore, RefusesWhatCannotBecomeABaselineAndLeavesNothingBehind)
{
  ScratchDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
  ASSERT_EQ(0, ::mkdir(dir.File("directory").c_str(), 0700));
  ASSERT_EQ(0, ::symlink("missing.stats", dir.File("dangling.stats").c_str()));
  WriteBytes(dir.File("old.stats"), kStatsA);
  // Only the first case fails on its bytes; the others offer good bytes to a target that cannot
  // take them.
  const struct
  {
    const char* description;
    std::string target;
    const std::string* bytes;
    const char* reason; // a part of the message
  } cases[] = {
    {"bytes that do not read as a stats file", dir.File("old.stats"), &kNotStats, "nope: No takers for this class name"},
    {"a FIFO", dir.File("fifo"), &kStatsA, "is not a regular file"},
    {"a directory", dir.File("directory"), &kStatsA, "is not a regular file"},
    {"a symbolic link to a missing file", dir.File("dangling.stats"), &kStatsA, "is a symbolic link to a file that cannot be reached"},
    {"a directory that does not exist", dir.File("nowhere/a.stats"), &kStatsA, "cannot create a temporary file in"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.description);
    PromotionOutcome outcome = PromotionOutcome::Unchanged;
    const std::string error = Promote(c.target, *c.bytes, outcome);
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    // The four entries made above and nothing else: a leftover temporary file or a created
    // "nowhere" would show up here.
    EXPECT_EQ((std::vector<std::string>{"dangling.stats", "directory", "fifo", "old.stats"}), ListDirectory(dir.Path()));
  }
  // The first case aimed at this file, so its refusal must have come before the old bytes were
  // touched.
  EXPECT_EQ(kStatsA, ReadBytes(dir.File("old.stats")));
}

TEST(BaselineStore, ASymbolicLinkKeepsPointingAtItsReplacedTarget)
{
  ScratchDir dir;
  ASSERT_EQ(0, ::mkdir(dir.File("shared").c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(dir.File("baselines").c_str(), 0700));
  WriteBytes(dir.File("shared/a.stats"), kStatsA);
  // The link's text is relative to the directory that holds the link, hence the "..".
  ASSERT_EQ(0, ::symlink("../shared/a.stats", dir.File("baselines/a.stats").c_str()));
  workflow::StagedFile staged;
  ASSERT_TRUE(workflow::StageFile(dir.File("baselines/a.stats"), kStatsB, workflow::CheckBaselineCandidate, staged).Ok());
  // Target gives the resolved path; canonical is needed on the expected side too, since the
  // scratch directory may itself lie behind a link.
  EXPECT_EQ(std::filesystem::canonical(dir.File("shared/a.stats")).string(), staged.Target());
  // Three entries: the real file, the link and one temporary file.
  EXPECT_EQ(3u, ListDirectory(dir.File("shared")).size() + ListDirectory(dir.File("baselines")).size())
      << "the temporary file stands beside the link's target";
  ASSERT_TRUE(staged.Commit().Ok());
  EXPECT_EQ(PromotionOutcome::Changed, staged.Result());
  // A rename onto the link's own path would have replaced the link with a regular file and left
  // the shared file as it was.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("baselines/a.stats")));
  EXPECT_EQ(kStatsB, ReadBytes(dir.File("shared/a.stats")));
  EXPECT_EQ(std::vector<std::string>{"a.stats"}, ListDirectory(dir.File("shared")));
}

TEST(BaselineStore, AStagedPromotionThatIsNotCommittedChangesNothing)
{
  ScratchDir dir;
  WriteBytes(dir.File("a.stats"), kStatsA);
  std::string checkedPath;
  std::string checkedBytes;
  {
    // Leaving this block destroys the staged file without a commit, and that must remove the
    // temporary file.
    workflow::StagedFile staged;
    const auto recordingCheck = [&](const std::string& iPath, const std::string& iBytes) {
      checkedPath = iPath;
      // Reads from disk instead of copying iBytes, to show that the bytes were already in the file
      // when the check ran.
      checkedBytes = ReadBytes(iPath);
      return workflow::CheckBaselineCandidate(iPath, iBytes);
    };
    ASSERT_TRUE(workflow::StageFile(dir.File("a.stats"), kStatsB, recordingCheck, staged).Ok());
    EXPECT_EQ(2u, ListDirectory(dir.Path()).size());
  }
  EXPECT_EQ(kStatsB, checkedBytes) << "the check reads the very file that would be renamed";
  EXPECT_EQ(dir.Path(), std::filesystem::path(checkedPath).parent_path().string());
  // Sixteen characters, as in ".kexstats-abcdef": 10 for the prefix and 6 that vary. The length
  // does not grow with the target's name.
  EXPECT_EQ(16u, std::filesystem::path(checkedPath).filename().string().size());
  EXPECT_EQ(kStatsA, ReadBytes(dir.File("a.stats")));
  EXPECT_EQ(std::vector<std::string>{"a.stats"}, ListDirectory(dir.Path()));
}

TEST(BaselineStore, ANameOf250CharactersCanBePromoted)
{
  ScratchDir dir;
  // 244 + 6 = 250 characters, close to the usual limit of 255 for one name; a temporary name made
  // by lengthening the target's could go past it.
  const std::string name = std::string(244, 'n') + ".stats";
  PromotionOutcome outcome = PromotionOutcome::Unchanged;
  EXPECT_EQ("", Promote(dir.File(name), kStatsA, outcome));
  EXPECT_EQ(PromotionOutcome::New, outcome);
  EXPECT_EQ(kStatsA, ReadBytes(dir.File(name)));
}

TEST(BaselineStore, AWriteBeyondTheFileSizeLimitFailsAndLeavesTheOldBaseline)
{
  ScratchDir dir;
  WriteBytes(dir.File("a.stats"), kStatsA);
  // 6 + 2 + 4000 + 4 = 4012 bytes, well over the limit of 1000 set below, in a form that reads as
  // a stats file.
  const std::string big = "Demo|\ns|" + std::string(4000, 'x') + "|||\n";
  // The limit and the signal setting hold for a whole process, and a lowered hard limit cannot be
  // raised again without privileges, so a child takes them on.
  RunInChildProcess([&] {
    // By default this signal ends the process at the first write past the limit; when ignored, the
    // write fails with an error that can be reported.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
    PromotionOutcome outcome = PromotionOutcome::Unchanged;
    const std::string error = Promote(dir.File("a.stats"), big, outcome);
    EXPECT_NE(std::string::npos, error.find("cannot write")) << error;
  });
  EXPECT_EQ(kStatsA, ReadBytes(dir.File("a.stats")));
  EXPECT_EQ(std::vector<std::string>{"a.stats"}, ListDirectory(dir.Path()));
}

TEST(BaselineStore, ReadRegularFileReadsFilesAndRefusesOthersWithoutBlocking)
{
  ScratchDir dir;
  // The length is given because a constructor from a plain literal would stop at the NUL: 4 + 1 +
  // 3 = 8 bytes.
  WriteBytes(dir.File("a.stats"), std::string("with\0nul", 8));
  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
  std::string bytes;
  EXPECT_TRUE(workflow::ReadRegularFile(dir.File("a.stats"), bytes).Ok());
  EXPECT_EQ(std::string("with\0nul", 8), bytes);
  // Nobody writes to the FIFO, so a plain blocking open for reading would hang the test here
  // instead of failing it. A missing file has a kind of its own, apart from those that exist but
  // are no regular files.
  const struct
  {
    std::string path;
    workflow::OutcomeKind kind;
  } refused[] = {{dir.File("fifo"), workflow::OutcomeKind::CannotRead},
                 {dir.Path(), workflow::OutcomeKind::CannotRead},
                 {dir.File("missing"), workflow::OutcomeKind::Missing}};
  for (const auto& c : refused) EXPECT_EQ(c.kind, workflow::ReadRegularFile(c.path, bytes).kind) << c.path;
}

TEST(BaselineStore, ListsRegularFilesWithoutItsOwnTemporaryFiles)
{
  ScratchDir dir;
  // Written out of order, so the expected list also shows the sorting; the third name has the form
  // of a temporary file.
  for (const char* name : {"b.stats", "a.stats", ".kexstats-abcdef"}) WriteBytes(dir.File(name), kStatsA);
  ASSERT_EQ(0, ::mkdir(dir.File("sub").c_str(), 0700));
  std::vector<std::string> names;
  ASSERT_TRUE(workflow::ListRegularFiles(dir.Path(), names).Ok());
  EXPECT_EQ((std::vector<std::string>{"a.stats", "b.stats"}), names);
  // A missing directory is CannotRead, unlike a missing file given to ReadRegularFile, which is
  // Missing.
  const workflow::Outcome missing = workflow::ListRegularFiles(dir.File("missing"), names);
  EXPECT_EQ(workflow::OutcomeKind::CannotRead, missing.kind);
  EXPECT_NE(std::string::npos, missing.cause.find("cannot list")) << missing.cause;
}
} // namespace
