// Writes that do not reach the disk: a file size limit at every byte of a written file, a full
// device, a missing directory, a directory without write permission. Runs as its own program,
// since it changes process limits and signal handling; each change is undone on the spot.
#include "KEXStatsTreeFuzzChecks.h"
#include "KEXStatsTreeUtilities.h"
#include "KEXStatsTreeWritableFile.h"
#include "captured_read.h"
#include "cout_capture.h"
#include "report_lines.h"
#include "scratch_dir.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace
{
// Limits the size of files this process writes to iBytes, with SIGXFSZ ignored so that a
// write past the limit fails with EFBIG instead of killing the process; both are restored when
// the object is destroyed.
class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t iBytes)
  {
    getrlimit(RLIMIT_FSIZE, &mSaved);
    mSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = mSaved;
    limit.rlim_cur = iBytes;
    mSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &mSaved);
    std::signal(SIGXFSZ, mSavedHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool IsSet() const { return mSet; }

private:
  rlimit mSaved{};
  void (*mSavedHandler)(int) = SIG_DFL;
  bool mSet = false;
};

struct WriteOutcome
{
  unsigned char result;
  std::string report;
};

WriteOutcome WriteCapturingReport(KEXStatsTreeDataTree& ioTree, const std::string& iPath)
{
  const CoutCapture capture;
  const unsigned char result = ioTree.WriteToFile(iPath.c_str());
  return {result, capture.Text()};
}

std::string FailedWriteLine(const std::string& iPath) { return ReportLines({CouldNotWriteText(iPath)}); }

// The root's content is set only by reading, so fixtures come from files.
std::unique_ptr<KEXStatsTreeDataTree> TreeOf(const std::string& iBytes, const ScratchDir& iScratch)
{
  const std::string path = iScratch.File("fixture.stats");
  WriteBytes(path, iBytes);
  return ReadCapturingReport(path).tree;
}

// A file of more than three buffers of the file layer, so that limits cut it inside the write
// as well as at the final flush.
std::string LargeFixture()
{
  std::string bytes = "large|";
  for (int child = 0; child < 200; ++child)
    bytes += "\ns|" + std::string(1000, static_cast<char>('a' + child % 26)) + "||";
  return bytes + "|\n";
}

// Writes iTree under each limit and checks the result, the report and what reached the file.
void ExpectWholeFileOrFailure(KEXStatsTreeDataTree& ioTree, const std::string& iWhole,
                              const std::vector<std::size_t>& iLimits, const ScratchDir& iScratch)
{
  const std::string path = iScratch.File("limited.stats");
  for (std::size_t limit : iLimits)
  {
    SCOPED_TRACE("file size limit " + std::to_string(limit) + " of " + std::to_string(iWhole.size()) + " bytes");
    WriteOutcome outcome{};
    {
      FileSizeLimit guard(static_cast<rlim_t>(limit));
      ASSERT_TRUE(guard.IsSet());
      outcome = WriteCapturingReport(ioTree, path);
    }
    const std::string written = ReadBytes(path);
    if (limit >= iWhole.size())
    {
      EXPECT_EQ(1, outcome.result);
      EXPECT_EQ("", outcome.report);
      EXPECT_TRUE(written == iWhole);
      continue;
    }
    EXPECT_EQ(0, outcome.result);
    EXPECT_EQ(FailedWriteLine(path), outcome.report);
    EXPECT_LE(written.size(), limit);
    EXPECT_TRUE(iWhole.compare(0, written.size(), written) == 0) << "the file is not a prefix of the whole";
  }
}

TEST(WriteFaults, EveryFileSizeLimitUpToTheWholeFileGivesFailureOrTheWholeFile)
{
  const ScratchDir scratch;
  for (const std::string& whole : {kWorkedExampleFile, ReadBytes(KEXSTATS_EXAMPLE_BASELINE)})
  {
    SCOPED_TRACE(KEXStatsTreeQuoteBytes(whole, 20));
    std::unique_ptr<KEXStatsTreeDataTree> tree = TreeOf(whole, scratch);
    ASSERT_NE(nullptr, tree);
    std::vector<std::size_t> limits;
    for (std::size_t limit = 0; limit <= whole.size() + 1; ++limit) limits.push_back(limit);
    ExpectWholeFileOrFailure(*tree, whole, limits, scratch);
  }
}

TEST(WriteFaults, FileSizeLimitsAroundTheBuffersOfALargeFile)
{
  const ScratchDir scratch;
  const std::string whole = LargeFixture();
  std::unique_ptr<KEXStatsTreeDataTree> tree = TreeOf(whole, scratch);
  ASSERT_NE(nullptr, tree);
  const std::size_t buffer = 64 * 1024;
  std::vector<std::size_t> limits{0, 1, whole.size() - 1, whole.size()};
  for (std::size_t boundary = buffer; boundary < whole.size(); boundary += buffer)
    for (std::size_t limit : {boundary - 1, boundary, boundary + 1}) limits.push_back(limit);
  for (std::size_t limit = 0; limit < whole.size(); limit += 4099) limits.push_back(limit);
  ExpectWholeFileOrFailure(*tree, whole, limits, scratch);
}

struct BadDestination
{
  const char* description;
  std::string path;
};

TEST(WriteFaults, DestinationsThatCannotBeWrittenGiveFailureAndTheLine)
{
  const ScratchDir scratch;
  ASSERT_EQ(0, mkdir(scratch.File("a-directory").c_str(), 0755));
  const BadDestination destinations[] = {
      {"a full device", "/dev/full"},
      {"a missing directory", scratch.File("missing/directory/out.stats")},
      {"a directory", scratch.File("a-directory")},
  };
  for (const std::string& whole : {kWorkedExampleFile, LargeFixture()})
  {
    std::unique_ptr<KEXStatsTreeDataTree> tree = TreeOf(whole, scratch);
    ASSERT_NE(nullptr, tree);
    for (const BadDestination& destination : destinations)
    {
      SCOPED_TRACE(std::string(destination.description) + ", " + std::to_string(whole.size()) + " bytes");
      const WriteOutcome outcome = WriteCapturingReport(*tree, destination.path);
      EXPECT_EQ(0, outcome.result);
      EXPECT_EQ(FailedWriteLine(destination.path), outcome.report);
    }
  }
}

// The calls that WriteToFile makes for the fixture's tree, made by a program through the
// writer itself; the results of the writes before the final line feed, and that of the line
// feed.
struct DirectWrite
{
  bool everyWriteTaken = true;
  unsigned char endResult = 0;
  std::string report; // what was printed up to and including the writer's destruction
};

DirectWrite WriteThroughTheWriter(const std::string& iPath, const std::vector<std::string>& iContents)
{
  DirectWrite outcome;
  const CoutCapture capture;
  {
    KEXStatsTreeWritableFile writer(iPath.c_str());
    EXPECT_EQ(1, writer.IsFileOpen()) << iPath;
    outcome.everyWriteTaken = writer.WritePrefix() && writer.WriteItemContent("root");
    for (const std::string& content : iContents)
    {
      const bool taken = writer.WriteIndentation(1) && writer.WriteTypeName("s") &&
                         writer.WriteItemContent(content.c_str()) && writer.WriteEndOfChildren();
      outcome.everyWriteTaken = outcome.everyWriteTaken && taken;
    }
    outcome.everyWriteTaken = outcome.everyWriteTaken && writer.WriteEndOfChildren();
    outcome.endResult = writer.WriteNewLine();
  }
  outcome.report = capture.Text();
  return outcome;
}

// A program that writes through the writer itself learns of a file that did not reach the
// disk from the final line feed's result at the latest, and from the line that the writer's
// destruction prints, once.
TEST(WriteFaults, TheWriterItselfReportsAFileThatDidNotReachTheDiskOnce)
{
  const ScratchDir scratch;
  const std::vector<std::string> small{"a", "b|c"};
  // More than three of the file layer's buffers.
  const std::vector<std::string> large(200, std::string(1000, 'x'));
  const std::string smallFile = "root|\ns|a||\ns|b\\|c|||\n";
  struct Case
  {
    const char* description;
    std::string path;
    const std::vector<std::string>& contents;
    rlim_t sizeLimit; // 0 for none
    bool everyWriteTaken;
    unsigned char endResult;
  };
  const Case cases[] = {
      {"a small file on a full device", "/dev/full", small, 0, true, 0},
      {"a large file on a full device", "/dev/full", large, 0, false, 0},
      {"a small file cut one byte short", scratch.File("cut.stats"), small, smallFile.size() - 1, true, 0},
      {"a small file that fits", scratch.File("whole.stats"), small, smallFile.size(), true, 1},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    DirectWrite outcome;
    {
      FileSizeLimit guard(row.sizeLimit != 0 ? row.sizeLimit : RLIM_INFINITY);
      ASSERT_TRUE(guard.IsSet());
      outcome = WriteThroughTheWriter(row.path, row.contents);
    }
    EXPECT_EQ(row.everyWriteTaken, outcome.everyWriteTaken);
    EXPECT_EQ(row.endResult, outcome.endResult);
    EXPECT_EQ(row.endResult ? "" : FailedWriteLine(row.path), outcome.report);
  }
  EXPECT_TRUE(ReadBytes(scratch.File("whole.stats")) == smallFile);
}

// The user "nobody" on Debian. Running as root, which may write anywhere, the test checks file
// access as that user instead: a file-system user id other than 0 also drops root's power to
// override permissions. It is a per-thread setting and is undone before the test ends.
constexpr uid_t kUnprivilegedId = 65534;

class FileAccessAsUnprivilegedUser
{
public:
  FileAccessAsUnprivilegedUser() : mActive(geteuid() == 0)
  {
    if (!mActive) return;
    setfsgid(kUnprivilegedId);
    setfsuid(kUnprivilegedId);
  }
  ~FileAccessAsUnprivilegedUser()
  {
    if (!mActive) return;
    setfsuid(0);
    setfsgid(0);
  }
  FileAccessAsUnprivilegedUser(const FileAccessAsUnprivilegedUser&) = delete;
  FileAccessAsUnprivilegedUser& operator=(const FileAccessAsUnprivilegedUser&) = delete;

  // The file-system user id now in force; a change to an invalid id only reports it.
  static uid_t Current() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }

private:
  bool mActive;
};

TEST(WriteFaults, DirectoryWithoutWritePermissionGivesFailureAndTheLine)
{
  const ScratchDir scratch;
  const std::string directory = scratch.File("read-only");
  ASSERT_EQ(0, mkdir(directory.c_str(), 0555));
  ASSERT_EQ(0, chmod(scratch.File("").c_str(), 0755));
  std::unique_ptr<KEXStatsTreeDataTree> tree = TreeOf(kWorkedExampleFile, scratch);
  ASSERT_NE(nullptr, tree);
  const std::string path = directory + "/out.stats";
  const uid_t ownId = FileAccessAsUnprivilegedUser::Current();
  WriteOutcome outcome{};
  {
    FileAccessAsUnprivilegedUser unprivileged;
    ASSERT_NE(0u, FileAccessAsUnprivilegedUser::Current());
    outcome = WriteCapturingReport(*tree, path);
  }
  ASSERT_EQ(ownId, FileAccessAsUnprivilegedUser::Current());
  EXPECT_EQ(0, outcome.result);
  EXPECT_EQ(FailedWriteLine(path), outcome.report);
  EXPECT_NE(0, access(path.c_str(), F_OK)) << "the file was created";
}
} // namespace
