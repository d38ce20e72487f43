// The checking processes of a run and the main process's side of their pipes.
#include "WorkerPool.h"

#include "KEXStatsTreeFiles.h"
#include "StatusWire.h"
#include "ToolProcess.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kexstats_tool
{
namespace
{
// The most a read of a worker's pipe takes at once.
const std::size_t kReadSize = 1 << 16;
// Descriptors kept free for the main process's own files when the limit on open files caps
// the number of checking processes.
const std::size_t kSpareDescriptors = 16;

// A child process that checks every iStride-th name from iFirst and sends each result as soon
// as it has it; the pipe's buffer holds it back when the main process lags behind. It dies
// with the tool: a checking process left running after its tool was killed is of no use.
[[noreturn]] void RunWorker(const std::vector<std::string>& iNames, std::size_t iFirst, std::size_t iStride,
                            const FileCheck& iCheck, int iOutput, pid_t iParent)
{
  // The parent may have died before the death signal was asked for; then it never comes.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != iParent) ::_exit(1);
  LeaveStandardOutput();
  for (std::size_t index = iFirst; index < iNames.size(); index += iStride)
  {
    std::string frame;
    EncodeFrame(index, iCheck(iNames[index]), frame);
    // What loaded code printed reaches standard error now, not lost at the _exit below.
    std::fflush(stdout);
    if (!kexstats::workflow::WriteAll(iOutput, frame)) ::_exit(1);
  }
  ::_exit(0);
}

// Why a worker ended before sending the result of the file it was checking.
std::string EndOf(pid_t iProcess)
{
  int status = 0;
  while (::waitpid(iProcess, &status, 0) < 0)
    if (errno != EINTR) return std::string("lost its checking process: ") + std::strerror(errno);
  if (WIFSIGNALED(status))
    return "its checking process was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ") while checking it";
  return "its checking process ended (exit status " + std::to_string(WEXITSTATUS(status)) +
         ") while checking it, without sending the result";
}

// The number of descriptors this process has open.
std::size_t OpenDescriptors()
{
  std::error_code failure;
  std::size_t open = 0;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", failure), end; !failure && entry != end;
       entry.increment(failure))
    ++open;
  // The listing's own descriptor was counted too.
  return failure || open == 0 ? STDERR_FILENO + 1 : open - 1;
}

// How many checking processes the limit on open files leaves room for: the main process keeps
// one descriptor of each, and a few for its own files. Sets oLimit to that limit.
std::size_t ProcessesTheDescriptorsAllow(rlim_t& oLimit)
{
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
  oLimit = limit.rlim_cur;
  const std::size_t used = OpenDescriptors() + kSpareDescriptors + 1; // + 1: a new pipe's other end, until the fork
  return limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur - used) : 1;
}

// A failure to start one more process that fewer processes would avoid.
bool IsOutOfResources(int iError)
{
  return iError == EAGAIN || iError == ENOMEM || iError == EMFILE || iError == ENFILE;
}
} // namespace

WorkerPool::~WorkerPool()
{
  for (Worker& worker : mWorkers) Stop(worker);
}

void WorkerPool::Stop(Worker& ioWorker)
{
  if (ioWorker.output >= 0) ::close(ioWorker.output);
  if (ioWorker.process > 0)
  {
    ::kill(ioWorker.process, SIGKILL);
    while (::waitpid(ioWorker.process, nullptr, 0) < 0 && errno == EINTR)
    {
    }
  }
  ioWorker = Worker();
}

std::string WorkerPool::Fork(Worker& ioWorker, std::size_t iFirst, std::size_t iStride)
{
  std::cout.flush();
  std::cerr.flush();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::string("cannot make a pipe for a checking process: ") + std::strerror(errno);
  const pid_t process = ::fork();
  if (process == 0)
  {
    ::close(ends[0]);
    for (const Worker& other : mWorkers)
      if (other.output >= 0) ::close(other.output);
    RunWorker(*mNames, iFirst, iStride, mCheck, ends[1], mParent);
  }
  const int error = errno;
  ::close(ends[1]);
  if (process < 0)
  {
    ::close(ends[0]);
    errno = error;
    return std::string("cannot start a checking process: ") + std::strerror(error);
  }
  ioWorker = Worker();
  ioWorker.process = process;
  ioWorker.output = ends[0];
  ioWorker.since = Clock::now();
  return std::string();
}

std::string WorkerPool::Start(const std::vector<std::string>& iNames, const FileCheck& iCheck, std::size_t iCount,
                              double iTimeLimit)
{
  mNames = &iNames;
  mCheck = iCheck;
  mTimeLimit = iTimeLimit;
  mParent = ::getpid();
  rlim_t descriptorLimit = 0;
  const std::size_t allowed = ProcessesTheDescriptorsAllow(descriptorLimit);
  std::size_t count = std::min(iCount, allowed);
  std::string limitedBy;
  if (count < iCount) limitedBy = "the limit on open files (" + std::to_string(descriptorLimit) + ") leaves room for no more";
  for (;;)
  {
    std::string error;
    while (mWorkers.size() < count && error.empty())
    {
      Worker worker;
      error = Fork(worker, mWorkers.size(), count);
      if (error.empty()) mWorkers.push_back(std::move(worker));
    }
    if (error.empty()) break;
    const int cause = errno;
    // Every process started works with a stride of count: start again with as many as could.
    const std::size_t started = mWorkers.size();
    for (Worker& worker : mWorkers) Stop(worker);
    mWorkers.clear();
    if (started == 0 || !IsOutOfResources(cause)) return error;
    count = started;
    limitedBy = "no more processes could be started (" + std::string(std::strerror(cause)) + ")";
  }
  if (!limitedBy.empty())
    std::cerr << "kexstats: checking with " << count << " process" << (count == 1 ? "" : "es") << " instead of " << iCount
              << ": " << limitedBy << '\n';
  return std::string();
}

FileStatus WorkerPool::Take(std::size_t iIndex, const std::string& iName)
{
  Worker& worker = mWorkers[iIndex % mWorkers.size()];
  FileStatus status;
  std::string why;
  const bool limited = mTimeLimit > 0;
  const Clock::time_point deadline =
    worker.since + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limited ? mTimeLimit : 0));
  while (why.empty())
  {
    const int held = worker.process > 0 ? TakeHeldRecord(worker, iIndex, status, why) : -1;
    if (held > 0)
    {
      worker.since = Clock::now();
      return status;
    }
    if (held < 0) break;
    const int more = ReadMore(worker, limited, deadline);
    if (more == 0) why = EndOf(std::exchange(worker.process, -1));
    if (more < 0)
    {
      std::ostringstream limit;
      limit << mTimeLimit;
      why = "its check took longer than the time limit of " + limit.str() + " s (--time-limit), so its checking process was stopped";
    }
  }
  if (worker.process <= 0 && why.empty()) why = "no checking process could be started for it";
  // The files still to come of this worker go to a new process.
  Stop(worker);
  const std::size_t next = iIndex + mWorkers.size();
  if (next < mNames->size())
  {
    const std::string error = Fork(worker, next, mWorkers.size());
    if (!error.empty()) std::cerr << "kexstats: " << error << '\n';
  }
  status = FileStatus();
  status.name = iName;
  status.state = FileState::Unreadable;
  status.reason = why;
  return status;
}

int WorkerPool::TakeHeldRecord(Worker& ioWorker, std::size_t iIndex, FileStatus& oStatus, std::string& oWhy)
{
  const std::size_t held = ioWorker.received.size() - ioWorker.taken;
  if (held < kFrameHeaderSize) return 0;
  const std::uint64_t length = FrameLength(ioWorker.received.data() + ioWorker.taken);
  if (held - kFrameHeaderSize < length) return 0;
  const char* const record = ioWorker.received.data() + ioWorker.taken + kFrameHeaderSize;
  try
  {
    std::size_t index = 0;
    DecodeRecord(record, static_cast<std::size_t>(length), index, oStatus);
    if (index != iIndex) throw WireError("the record of file " + std::to_string(index) + " came in the place of " + std::to_string(iIndex));
  }
  catch (const WireError& iError)
  {
    oWhy = std::string("its checking process sent a record that does not decode: ") + iError.what();
    return -1;
  }
  ioWorker.taken += kFrameHeaderSize + static_cast<std::size_t>(length);
  // The records taken are dropped once they are half of what is held, not one by one: a
  // worker may be a pipe's worth of small records ahead.
  if (ioWorker.taken * 2 > ioWorker.received.size())
  {
    ioWorker.received.erase(0, ioWorker.taken);
    ioWorker.taken = 0;
  }
  return 1;
}

int WorkerPool::ReadMore(Worker& ioWorker, bool iLimited, Clock::time_point iDeadline)
{
  // The limit is on the check: once the record has begun to come, the rest of it is waited for.
  if (iLimited && ioWorker.received.size() == ioWorker.taken)
    for (;;)
    {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(iDeadline - Clock::now()).count();
      pollfd ready{ioWorker.output, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(std::max<long long>(left + 1, 0), 1 << 30)));
      if (polled > 0) break;
      if (polled < 0 && errno != EINTR) return 0;
      if (polled == 0 && left <= 0) return -1;
    }
  // Room for the whole of the record being received is made at once, so that a big record
  // takes one allocation, and reads go straight into it.
  const std::size_t held = ioWorker.received.size() - ioWorker.taken;
  if (held >= kFrameHeaderSize)
  {
    const std::uint64_t length = FrameLength(ioWorker.received.data() + ioWorker.taken);
    if (kFrameHeaderSize + length > held) ioWorker.received.reserve(ioWorker.taken + kFrameHeaderSize + length);
  }
  const std::size_t end = ioWorker.received.size();
  const std::size_t room = ioWorker.received.capacity() - end;
  const std::size_t wanted = std::min(std::max<std::size_t>(room, 1), kReadSize);
  ioWorker.received.resize(end + wanted);
  for (;;)
  {
    const ssize_t step = ::read(ioWorker.output, &ioWorker.received[end], wanted);
    if (step < 0 && errno == EINTR) continue;
    ioWorker.received.resize(end + static_cast<std::size_t>(std::max<ssize_t>(step, 0)));
    return step > 0 ? 1 : 0;
  }
}
} // namespace kexstats_tool
