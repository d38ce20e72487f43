// The file layer beyond plain files: special files as baselines and outputs (each taken as
// plain opens take it, none blocking or read without end), a lease held by another process,
// and fork() while other threads open and close files.
#include "KEXStatsTreeUtilities.h"
#include "scratch_dir.h"
#include "worked_example.h"
#include "captured_read.h"
#include "cout_capture.h"
#include "report_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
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
// Runs iBody in a child process that SIGALRM ends after iSeconds, so that a call that blocks
// shows as a failure instead of a test that never ends; iMeanwhile runs here once the child
// has started. Gives the child's answer. The answer comes through a pipe, ended by a NUL byte
// that tells a whole answer from a cut one, and not through the exit status, which a memory
// checker may replace with its own for the memory that the parent's other threads held.
std::string AnswerOfChild(const std::function<std::string()>& iBody, unsigned int iSeconds,
                          const std::function<void()>& iMeanwhile = nullptr)
{
  int answer[2];
  if (::pipe(answer) != 0) return "(no pipe for the answer)";
  std::cout.flush();
  const pid_t child = ::fork();
  if (child == 0)
  {
    ::close(answer[0]);
    ::alarm(iSeconds);
    const std::string text = iBody() + '\0';
    bool sent = true;
    for (std::size_t done = 0; sent && done < text.size();)
    {
      const ssize_t count = ::write(answer[1], text.data() + done, text.size() - done);
      sent = count > 0;
      done += sent ? static_cast<std::size_t>(count) : 0;
    }
    ::_exit(sent ? 0 : 1);
  }
  ::close(answer[1]);
  if (child > 0 && iMeanwhile) iMeanwhile();
  std::string text;
  char chunk[4096];
  for (ssize_t count; child > 0 && (count = ::read(answer[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(count));
  ::close(answer[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (text.empty() || text.back() != '\0') return "(no answer: the child blocked or died, wait status " + std::to_string(status) + ")";
  text.pop_back();
  return text;
}

// True when iBody succeeded in a child process, as AnswerOfChild runs it.
bool FinishesInChild(const std::function<bool()>& iBody, unsigned int iSeconds)
{
  return AnswerOfChild([&iBody] { return std::string(iBody() ? "1" : "0"); }, iSeconds) == "1";
}

// A file that a case below reads or writes, with the test's own hold on it.
struct SpecialFile
{
  std::string path;
  // The test's descriptors, closed with the object.
  std::vector<int> held;
  // Descriptors that the child closes before the call: it must not be a FIFO's or a pipe's
  // writer itself, or its read would never end.
  std::vector<int> notInChild;
  // Done in the child before the call, such as putting its standard input on a pipe.
  std::function<void()> inChild;
  // Done here once the child runs, such as writing the rest of a FIFO's data.
  std::function<void()> meanwhile;
  // What reached the file after a write; null where the test cannot see it.
  std::function<std::string()> arrived;

  SpecialFile() = default;
  SpecialFile(const SpecialFile&) = delete;
  SpecialFile& operator=(const SpecialFile&) = delete;
  ~SpecialFile()
  {
    for (int descriptor : held) ::close(descriptor);
  }
  // Keeps the descriptor, out of the child's reach, until the object goes; gives it.
  int Hold(int iDescriptor)
  {
    EXPECT_GE(iDescriptor, 0) << "cannot open the test's end of " << path;
    held.push_back(iDescriptor);
    notInChild.push_back(iDescriptor);
    return iDescriptor;
  }
};

// Everything that can be read from the descriptor now, without waiting for more.
std::string Available(int iDescriptor)
{
  std::string bytes;
  char chunk[4096];
  const int flags = ::fcntl(iDescriptor, F_GETFL);
  ::fcntl(iDescriptor, F_SETFL, flags | O_NONBLOCK);
  for (ssize_t count; (count = ::read(iDescriptor, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(count));
  return bytes;
}

void WriteAll(int iDescriptor, const std::string& iBytes)
{
  EXPECT_EQ(static_cast<ssize_t>(iBytes.size()), ::write(iDescriptor, iBytes.data(), iBytes.size()));
}

using MakeSpecialFile = std::function<void(SpecialFile&, const ScratchDir&, bool iWriting)>;

void RegularFile(SpecialFile& ioFile, const ScratchDir& iScratch, bool iWriting)
{
  ioFile.path = iScratch.File("regular.stats");
  if (!iWriting) WriteBytes(ioFile.path, kWorkedExampleFile);
  ioFile.arrived = [path = ioFile.path] { return ReadBytes(path); };
}

void MissingFile(SpecialFile& ioFile, const ScratchDir& iScratch, bool)
{
  ioFile.path = iScratch.File("missing.stats");
  ioFile.arrived = [path = ioFile.path] { return ReadBytes(path); };
}

void LinkToAMissingFile(SpecialFile& ioFile, const ScratchDir& iScratch, bool)
{
  ioFile.path = iScratch.File("link.stats");
  EXPECT_EQ(0, ::symlink("target.stats", ioFile.path.c_str()));
  ioFile.arrived = [target = iScratch.File("target.stats")] { return ReadBytes(target); };
}

std::string MadeFifo(const ScratchDir& iScratch)
{
  const std::string path = iScratch.File("fifo");
  EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600));
  return path;
}

void FifoWithoutAPeer(SpecialFile& ioFile, const ScratchDir& iScratch, bool) { ioFile.path = MadeFifo(iScratch); }

// Reading: a writer that has written half of the data when the child starts, the rest after;
// writing: a reader that collects what arrives.
void FifoWithAPeer(SpecialFile& ioFile, const ScratchDir& iScratch, bool iWriting)
{
  ioFile.path = MadeFifo(iScratch);
  const int reader = ioFile.Hold(::open(ioFile.path.c_str(), O_RDONLY | O_NONBLOCK));
  ioFile.arrived = [reader] { return Available(reader); };
  if (iWriting) return;
  const int writer = ::open(ioFile.path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ioFile.notInChild.push_back(writer);
  const std::size_t half = kWorkedExampleFile.size() / 2;
  WriteAll(writer, kWorkedExampleFile.substr(0, half));
  ioFile.meanwhile = [writer, half] {
    ::usleep(100 * 1000);
    WriteAll(writer, kWorkedExampleFile.substr(half));
    ::close(writer);
  };
}

// An anonymous pipe, as /dev/fd/N or as the child's standard input or output: reading, one
// that holds the data and whose writer is gone; writing, one whose reader collects it.
void Pipe(SpecialFile& ioFile, bool iWriting, bool iAsStandardStream)
{
  int ends[2];
  ASSERT_EQ(0, ::pipe(ends));
  const int childEnd = iWriting ? ends[1] : ends[0];
  if (iWriting)
  {
    const int reader = ioFile.Hold(ends[0]);
    ioFile.arrived = [reader] { return Available(reader); };
  }
  else
  {
    WriteAll(ends[1], kWorkedExampleFile);
    ::close(ends[1]);
  }
  const int standard = iWriting ? STDOUT_FILENO : STDIN_FILENO;
  ioFile.path = iAsStandardStream ? (iWriting ? "/dev/stdout" : "/dev/stdin") : "/dev/fd/" + std::to_string(childEnd);
  if (iAsStandardStream) ioFile.inChild = [childEnd, standard] { ::dup2(childEnd, standard); };
  // The child inherits its end; the test keeps none of it, so that the child alone holds it.
  ioFile.meanwhile = [childEnd] { ::close(childEnd); };
}

void PipeAsDevFd(SpecialFile& ioFile, const ScratchDir&, bool iWriting) { Pipe(ioFile, iWriting, false); }
void PipeAsStandardStream(SpecialFile& ioFile, const ScratchDir&, bool iWriting) { Pipe(ioFile, iWriting, true); }

MakeSpecialFile Device(const char* iPath)
{
  return [iPath](SpecialFile& ioFile, const ScratchDir&, bool) { ioFile.path = iPath; };
}

// The terminal side of a pseudo-terminal whose other side the test holds.
void Terminal(SpecialFile& ioFile, const ScratchDir&, bool)
{
  const int controller = ioFile.Hold(::posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_TRUE(::grantpt(controller) == 0 && ::unlockpt(controller) == 0);
  ioFile.path = ::ptsname(controller);
}

void Directory(SpecialFile& ioFile, const ScratchDir& iScratch, bool) { ioFile.path = iScratch.Path(); }

// A socket bound at the path while the object lives.
void Socket(SpecialFile& ioFile, const ScratchDir& iScratch, bool)
{
  ioFile.path = iScratch.File("socket");
  const int socket = ioFile.Hold(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(ioFile.path.size(), sizeof(address.sun_path));
  ioFile.path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  EXPECT_EQ(0, ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address))) << ioFile.path;
}

enum class ReadGives
{
  kTheExample,
  // The line of an empty file: nothing to read, at once.
  kNothing,
  kCouldNotOpen,
};

enum class WriteGives
{
  kWritten,
  kCouldNotWrite,
};

struct SpecialCase
{
  const char* name;
  MakeSpecialFile make;
  ReadGives read;
  WriteGives write;
};

// Every file that plain reading and writing take is taken, every other one refused, none
// blocks and none is read without end.
const SpecialCase kSpecialCases[] = {
    {"a regular file", RegularFile, ReadGives::kTheExample, WriteGives::kWritten},
    {"a missing file", MissingFile, ReadGives::kCouldNotOpen, WriteGives::kWritten},
    {"a symbolic link to a missing file", LinkToAMissingFile, ReadGives::kCouldNotOpen, WriteGives::kWritten},
    {"a FIFO with a peer", FifoWithAPeer, ReadGives::kTheExample, WriteGives::kWritten},
    {"a FIFO without a peer", FifoWithoutAPeer, ReadGives::kNothing, WriteGives::kCouldNotWrite},
    {"a pipe as /dev/fd/N", PipeAsDevFd, ReadGives::kTheExample, WriteGives::kWritten},
    {"a pipe as /dev/stdin or /dev/stdout", PipeAsStandardStream, ReadGives::kTheExample, WriteGives::kWritten},
    {"/dev/null", Device("/dev/null"), ReadGives::kNothing, WriteGives::kWritten},
    {"/dev/zero", Device("/dev/zero"), ReadGives::kCouldNotOpen, WriteGives::kWritten},
    {"/dev/full", Device("/dev/full"), ReadGives::kCouldNotOpen, WriteGives::kCouldNotWrite},
    {"a terminal", Terminal, ReadGives::kCouldNotOpen, WriteGives::kWritten},
    {"a directory", Directory, ReadGives::kCouldNotOpen, WriteGives::kCouldNotWrite},
    {"a socket", Socket, ReadGives::kCouldNotOpen, WriteGives::kCouldNotWrite},
};

// What a read or a write of the file gave in the child: the tree or the result, then the
// report lines.
std::string Outcome(const SpecialFile& iFile, bool iWriting, KEXStatsTreeDataTree& ioTree)
{
  for (int descriptor : iFile.notInChild) ::close(descriptor);
  if (iFile.inChild) iFile.inChild();
  if (iWriting)
  {
    const CoutCapture capture;
    const unsigned char result = ioTree.WriteToFile(iFile.path.c_str());
    return std::to_string(result) + "; " + capture.Text();
  }
  const CapturedRead read = ReadCapturingReport(iFile.path);
  const std::string tree = !read.tree ? "no tree" : Render(*read.tree) == kWorkedExampleRendering ? "the example" : Render(*read.tree);
  return tree + "; " + read.report;
}

std::string Expected(ReadGives iRead, const std::string& iPath)
{
  switch (iRead)
  {
  case ReadGives::kTheExample: return "the example; ";
  case ReadGives::kNothing: return "no tree; " + ReportLines({"__RootOfDataTree__ read faced some file read error"});
  case ReadGives::kCouldNotOpen: break;
  }
  return "no tree; " + ReportLines({CouldNotOpenText(iPath)});
}

std::string Expected(WriteGives iWrite, const std::string& iPath)
{
  return iWrite == WriteGives::kWritten ? "1; " : "0; " + ReportLines({CouldNotWriteText(iPath)});
}

TEST(SpecialFiles, EachIsReadAndWrittenAsPlainOpensTakeItWithoutBlockingOrEndlessReading)
{
  std::unique_ptr<KEXStatsTreeDataTree> example = BuildTree(WorkedExampleSpec());
  for (const SpecialCase& special : kSpecialCases)
  {
    for (const bool writing : {false, true})
    {
      SCOPED_TRACE(std::string(writing ? "writing " : "reading ") + special.name);
      const ScratchDir scratch;
      SpecialFile file;
      special.make(file, scratch, writing);
      const std::string expected = writing ? Expected(special.write, file.path) : Expected(special.read, file.path);
      EXPECT_EQ(expected, AnswerOfChild([&] { return Outcome(file, writing, *example); }, 10, file.meanwhile));
      if (writing && special.write == WriteGives::kWritten && file.arrived)
      {
        EXPECT_EQ(kWorkedExampleFile, file.arrived());
      }
    }
  }
}

// Another process that holds a read lease on a file (as a file server does for its clients):
// an open for writing waits until the holder lets go, which it does a moment after it learnt
// of the open.
class LeaseHolder
{
public:
  explicit LeaseHolder(const std::string& iPath)
  {
    if (::pipe(mReport) != 0) return;
    mHolder = ::fork();
    if (mHolder == 0) Hold(iPath);
    ::close(mReport[1]);
    mHeld = Next() == 'L';
  }
  ~LeaseHolder()
  {
    ::close(mReport[0]);
    if (mHolder > 0) ::waitpid(mHolder, nullptr, 0);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Whether the kernel granted the lease (it takes the file's owner or CAP_LEASE).
  bool Held() const { return mHeld; }
  // Whether the holder was told to let go, which an open that met the lease made it.
  bool WasBroken() { return Next() == 'B'; }

private:
  [[noreturn]] void Hold(const std::string& iPath)
  {
    sigset_t notice;
    sigemptyset(&notice);
    sigaddset(&notice, SIGIO);
    ::sigprocmask(SIG_BLOCK, &notice, nullptr);
    const int descriptor = ::open(iPath.c_str(), O_RDONLY);
    const bool held = descriptor >= 0 && ::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0;
    Tell(held ? 'L' : 'R');
    if (!held) ::_exit(0);
    const timespec limit{20, 0};
    const bool broken = ::sigtimedwait(&notice, nullptr, &limit) == SIGIO;
    // A moment in which the open must wait.
    ::usleep(200 * 1000);
    ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
    Tell(broken ? 'B' : 'N');
    ::_exit(0);
  }
  void Tell(char iWhat) const
  {
    if (::write(mReport[1], &iWhat, 1) != 1) ::_exit(1);
  }
  char Next() const
  {
    char what = 0;
    return ::read(mReport[0], &what, 1) == 1 ? what : 0;
  }

  int mReport[2] = {-1, -1};
  pid_t mHolder = -1;
  bool mHeld = false;
};

TEST(Leases, AWriteWaitsOutALeaseThatAnotherProcessHoldsAndSucceeds)
{
  const ScratchDir scratch;
  const std::string path = scratch.File("leased.stats");
  WriteBytes(path, "old|\n");
  std::unique_ptr<KEXStatsTreeDataTree> example = BuildTree(WorkedExampleSpec());
  LeaseHolder holder(path);
  if (!holder.Held()) GTEST_SKIP() << "the kernel refused a lease on " << path << " (F_SETLEASE needs the file's owner or CAP_LEASE)";
  const std::string outcome = AnswerOfChild(
      [&] {
        const CoutCapture capture;
        const unsigned char written = example->WriteToFile(path.c_str());
        return std::to_string(written) + "; " + capture.Text();
      },
      30);
  EXPECT_EQ("1; ", outcome);
  EXPECT_TRUE(holder.WasBroken()) << "the write never met the lease";
  EXPECT_EQ(kWorkedExampleFile, ReadBytes(path));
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
