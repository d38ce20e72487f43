// The file layer beyond plain files: special files as baselines and outputs (none may block or
// pass for a stats file), and fork() while other threads open and close files.
#include "KEXStatsTreeUtilities.h"
#include "scratch_dir.h"
#include "worked_example.h"
#include "captured_read.h"
#include "cout_capture.h"
#include "report_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Runs iBody in a child process that SIGALRM ends after iSeconds: a call that blocks shows as
// a failure instead of a test that never ends. True when the child reported success. The
// answer comes through a pipe, not the exit status, which a memory checker may replace with
// its own for the memory that the parent's other threads held.
bool FinishesInChild(const std::function<bool()>& iBody, unsigned int iSeconds)
{
  int answer[2];
  if (::pipe(answer) != 0) return false;
  std::cout.flush();
  const pid_t child = ::fork();
  if (child == 0)
  {
    ::close(answer[0]);
    ::alarm(iSeconds);
    const char succeeded = iBody() ? 1 : 0;
    ::_exit(::write(answer[1], &succeeded, 1) == 1 ? 0 : 1);
  }
  ::close(answer[1]);
  char succeeded = 0;
  const bool answered = child > 0 && ::read(answer[0], &succeeded, 1) == 1;
  ::close(answer[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return answered && succeeded == 1;
}

// A socket bound at iPath, closed with the object.
class BoundSocket
{
public:
  explicit BoundSocket(const std::string& iPath) : mDescriptor(::socket(AF_UNIX, SOCK_STREAM, 0))
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(iPath.size(), sizeof(address.sun_path));
    iPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(0, ::bind(mDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address))) << iPath;
  }
  ~BoundSocket() { ::close(mDescriptor); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

private:
  int mDescriptor;
};

struct SpecialFile
{
  const char* name;
  // The path of the file, made in the scratch directory where it is not a device.
  std::function<std::string(const ScratchDir&)> make;
};

std::string Fifo(const ScratchDir& iScratch)
{
  const std::string path = iScratch.File("fifo");
  EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600));
  return path;
}

std::vector<SpecialFile> SpecialFiles()
{
  return {
      {"a FIFO", Fifo},
      {"/dev/zero", [](const ScratchDir&) { return std::string("/dev/zero"); }},
      {"/dev/null", [](const ScratchDir&) { return std::string("/dev/null"); }},
      {"a directory", [](const ScratchDir& iScratch) { return iScratch.Path(); }},
      {"a socket", [](const ScratchDir& iScratch) { return iScratch.File("socket"); }},
  };
}

TEST(SpecialFiles, OnlyARegularFileIsReadAsABaselineAndNothingBlocks)
{
  for (const SpecialFile& special : SpecialFiles())
  {
    SCOPED_TRACE(special.name);
    const ScratchDir scratch;
    const std::string path = special.make(scratch);
    const BoundSocket socket(scratch.File("socket"));
    EXPECT_TRUE(FinishesInChild(
        [&path] {
          const CapturedRead read = ReadCapturingReport(path);
          return read.tree == nullptr && read.report == ReportLines({CouldNotOpenText(path)});
        },
        10));
  }
}

// What writing the worked example's tree to a special file gives: 1 for a device that takes
// anything, 0 with the report line for everything else, never a block.
TEST(SpecialFiles, OutputsThatCannotHoldAStatsFileAreFailedWrites)
{
  const ScratchDir source;
  WriteBytes(source.File("example.stats"), kWorkedExampleFile);
  std::unique_ptr<KEXStatsTreeDataTree> tree(KEXStatsTreeDataTree::ReadFromFile(source.File("example.stats").c_str()));
  ASSERT_NE(nullptr, tree);
  struct Case
  {
    SpecialFile file;
    // Keeps the FIFO's other end open, so that a writer could open it.
    bool withReader;
    unsigned char expected;
  };
  const std::vector<Case> cases = {
      {{"a FIFO without a reader", Fifo}, false, 0},
      {{"a FIFO with a reader", Fifo}, true, 0},
      {{"a directory", [](const ScratchDir& iScratch) { return iScratch.Path(); }}, false, 0},
      {{"a socket", [](const ScratchDir& iScratch) { return iScratch.File("socket"); }}, false, 0},
      {{"/dev/full", [](const ScratchDir&) { return std::string("/dev/full"); }}, false, 0},
      {{"/dev/null", [](const ScratchDir&) { return std::string("/dev/null"); }}, false, 1},
  };
  for (const Case& output : cases)
  {
    SCOPED_TRACE(output.file.name);
    const ScratchDir scratch;
    const std::string path = output.file.make(scratch);
    const BoundSocket socket(scratch.File("socket"));
    const int reader = output.withReader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    EXPECT_EQ(output.withReader, reader >= 0);
    const std::string report = output.expected ? "" : ReportLines({CouldNotWriteText(path)});
    EXPECT_TRUE(FinishesInChild(
        [&] {
          CoutCapture capture;
          return tree->WriteToFile(path.c_str()) == output.expected && capture.Text() == report;
        },
        10));
    if (reader >= 0) ::close(reader);
  }
}

// Opens, writes and reads back a file in the scratch directory; true when all of it worked.
bool WriteAndReadBack(KEXStatsTreeDataTree& ioTree, const std::string& iPath)
{
  CoutCapture capture;
  if (!ioTree.WriteToFile(iPath.c_str())) return false;
  std::unique_ptr<KEXStatsTreeDataTree> back(KEXStatsTreeDataTree::ReadFromFile(iPath.c_str()));
  return back != nullptr && ReadBytes(iPath) == kWorkedExampleFile && capture.Text().empty();
}

// AddressSanitizer's allocator (as of clang 14) can itself leave a lock held in a child forked
// while other threads allocate, so there the test would measure the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define KEXSTATS_ALLOCATOR_FORK_SAFE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEXSTATS_ALLOCATOR_FORK_SAFE 0
#endif
#endif
#ifndef KEXSTATS_ALLOCATOR_FORK_SAFE
#define KEXSTATS_ALLOCATOR_FORK_SAFE 1
#endif

TEST(Fork, AChildForkedWhileOtherThreadsOpenAndCloseFilesCanUseTheFileLayer)
{
  if (!KEXSTATS_ALLOCATOR_FORK_SAFE) GTEST_SKIP() << "the sanitizer's allocator is not safe across fork with threads";
  const ScratchDir scratch;
  WriteBytes(scratch.File("example.stats"), kWorkedExampleFile);
  std::unique_ptr<KEXStatsTreeDataTree> tree(KEXStatsTreeDataTree::ReadFromFile(scratch.File("example.stats").c_str()));
  ASSERT_NE(nullptr, tree);

  constexpr int kThreads = 8;
  constexpr int kHeldPerThread = 100;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread)
  {
    threads.emplace_back([&stop, &scratch, thread] {
      const KEXUnicodeString path(scratch.File("busy" + std::to_string(thread) + ".stats").c_str());
      // Files held open make every later open search further for a free handle, which
      // widens the moment in which a fork can catch another thread inside an open.
      std::vector<std::unique_ptr<KEXStatsTreeWritableFile>> held;
      for (int file = 0; file < kHeldPerThread; ++file) held.push_back(std::make_unique<KEXStatsTreeWritableFile>(path));
      while (!stop.load())
      {
        KEXStatsTreeWritableFile writer(path);
        KEXStatsTreeReadableFile reader(path);
      }
    });
  }
  constexpr int kForks = 1000;
  int stuckOrFailed = 0;
  for (int fork = 0; fork < kForks; ++fork)
  {
    const std::string path = scratch.File("child" + std::to_string(fork) + ".stats");
    if (!FinishesInChild([&] { return WriteAndReadBack(*tree, path); }, 10)) ++stuckOrFailed;
  }
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, stuckOrFailed) << "of " << kForks << " children, forked while " << kThreads << " threads opened and closed files";
}
} // namespace
