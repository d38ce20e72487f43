// The checking processes of a run and the main process's side of their pipes.
#include "WorkerPool.h"

#include "KEXStatsTreeFiles.h"
#include "StatusWire.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace kexstats_tool
{
namespace
{
// The most a read of a worker's pipe takes at once.
const std::size_t kReadSize = 1 << 16;

// A child process that checks every iWorkers-th name from iFirst and sends each result as
// soon as it has it; the pipe's buffer holds it back when the main process lags behind.
[[noreturn]] void RunWorker(const std::vector<std::string>& iNames, std::size_t iFirst, std::size_t iWorkers,
                            const FileCheck& iCheck, int iOutput)
{
  for (std::size_t index = iFirst; index < iNames.size(); index += iWorkers)
  {
    std::string frame;
    EncodeFrame(index, iCheck(iNames[index]), frame);
    if (!kexstats::workflow::WriteAll(iOutput, frame)) ::_exit(1);
  }
  ::_exit(0);
}

// Why a worker ended as it did; "" for a clean exit.
std::string EndOf(pid_t iProcess)
{
  int status = 0;
  while (::waitpid(iProcess, &status, 0) < 0)
    if (errno != EINTR) return std::string("lost its checking process: ") + std::strerror(errno);
  if (WIFSIGNALED(status)) return "its checking process was killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "its checking process could not send the result";
  return "its checking process ended without sending the result";
}
} // namespace

WorkerPool::~WorkerPool()
{
  for (Worker& worker : mWorkers)
  {
    if (worker.output >= 0) ::close(worker.output);
    if (worker.process > 0)
    {
      ::kill(worker.process, SIGKILL);
      ::waitpid(worker.process, nullptr, 0);
    }
  }
}

std::string WorkerPool::Start(const std::vector<std::string>& iNames, const FileCheck& iCheck, std::size_t iCount)
{
  std::cout.flush();
  std::cerr.flush();
  for (std::size_t first = 0; first < iCount; ++first)
  {
    int ends[2];
    if (::pipe(ends) != 0) return std::string("cannot make a pipe for a checking process: ") + std::strerror(errno);
    const pid_t process = ::fork();
    if (process == 0)
    {
      ::close(ends[0]);
      for (const Worker& started : mWorkers) ::close(started.output);
      RunWorker(iNames, first, iCount, iCheck, ends[1]);
    }
    ::close(ends[1]);
    if (process < 0)
    {
      ::close(ends[0]);
      return std::string("cannot start a checking process: ") + std::strerror(errno);
    }
    mWorkers.push_back(Worker{process, ends[0], std::string(), 0, std::string()});
  }
  return std::string();
}

FileStatus WorkerPool::Take(std::size_t iIndex, const std::string& iName)
{
  Worker& worker = mWorkers[iIndex % mWorkers.size()];
  FileStatus status;
  while (worker.end.empty())
  {
    if (TakeHeldRecord(worker, iIndex, status)) return status;
    if (worker.end.empty() && !ReadMore(worker)) worker.end = EndOf(std::exchange(worker.process, -1));
  }
  status = FileStatus();
  status.name = iName;
  status.state = FileState::Unreadable;
  status.reason = worker.end;
  return status;
}

bool WorkerPool::TakeHeldRecord(Worker& ioWorker, std::size_t iIndex, FileStatus& oStatus)
{
  const std::size_t held = ioWorker.received.size() - ioWorker.taken;
  if (held < kFrameHeaderSize) return false;
  const std::uint64_t length = FrameLength(ioWorker.received.data() + ioWorker.taken);
  if (held - kFrameHeaderSize < length) return false;
  const char* const record = ioWorker.received.data() + ioWorker.taken + kFrameHeaderSize;
  try
  {
    std::size_t index = 0;
    DecodeRecord(record, static_cast<std::size_t>(length), index, oStatus);
    if (index != iIndex) throw WireError("the record of file " + std::to_string(index) + " came in the place of " + std::to_string(iIndex));
  }
  catch (const WireError& iError)
  {
    ioWorker.end = std::string("its checking process sent a record that does not decode: ") + iError.what();
    return false;
  }
  ioWorker.taken += kFrameHeaderSize + static_cast<std::size_t>(length);
  // The records taken are dropped once they are half of what is held, not one by one: a
  // worker may be a pipe's worth of small records ahead.
  if (ioWorker.taken * 2 > ioWorker.received.size())
  {
    ioWorker.received.erase(0, ioWorker.taken);
    ioWorker.taken = 0;
  }
  return true;
}

bool WorkerPool::ReadMore(Worker& ioWorker)
{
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
    return step > 0;
  }
}
} // namespace kexstats_tool
