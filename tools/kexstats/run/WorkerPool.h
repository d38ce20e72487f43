// The checking processes of a run: each checks every N-th file in a child process of its own
// and sends its results over a pipe in the framed form of StatusWire.h. A process that dies,
// ends early or overruns the time limit costs only the file it was checking: another one takes
// over the files that were still to come.
#ifndef KEXSTATS_TOOL_WORKER_POOL_H
#define KEXSTATS_TOOL_WORKER_POOL_H

#include "FileStatus.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kexstats_tool
{
// Checks one file by name.
using FileCheck = std::function<FileStatus(const std::string& iName)>;

class WorkerPool
{
public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Closes the pipes and waits for every process (killing those still running).
  ~WorkerPool();

  // Starts iCount processes, or as many as the limits on open files and processes allow (said
  // on std::cerr); name i of iNames, which must outlive the pool, is checked with iCheck by
  // process i % Count(), which sends the results in order and dies with the tool. A file whose
  // check takes longer than iTimeLimit seconds (0: no limit) is given up. "" when at least one
  // runs, else what failed (raw).
  std::string Start(const std::vector<std::string>& iNames, const FileCheck& iCheck, std::size_t iCount, double iTimeLimit);
  std::size_t Count() const { return mWorkers.size(); }

  // The result for name iIndex (of iName), decoded once from its worker's pipe when the whole
  // record has come. When the worker dies or ends before sending it, sends a record that does
  // not decode, or overruns the time limit, the file is unreadable with the reason and a new
  // process goes on with the worker's later files.
  FileStatus Take(std::size_t iIndex, const std::string& iName);

private:
  using Clock = std::chrono::steady_clock;
  struct Worker
  {
    pid_t process = -1;
    int output = -1;
    std::string received;
    std::size_t taken = 0; // the bytes of received whose records were taken
    // When the file now being checked began at the latest: when the worker's previous record
    // was taken, or when it started.
    Clock::time_point since;
  };

  // Forks the process that checks names iFirst, iFirst + Count(), ... into ioWorker. "" or why
  // it cannot (raw); errno is kept for the caller.
  std::string Fork(Worker& ioWorker, std::size_t iFirst, std::size_t iStride);
  // Stops the worker's process and forgets its pipe and what it sent.
  static void Stop(Worker& ioWorker);
  // Takes the next record of ioWorker when all of it is held: 1, or 0 when more must be read;
  // -1 with oWhy when what is held does not decode.
  static int TakeHeldRecord(Worker& ioWorker, std::size_t iIndex, FileStatus& oStatus, std::string& oWhy);
  // Waits for more of the worker's output: 1 when some came, 0 at the end of its output, -1
  // when iDeadline passed (iLimited) before any of the next record came.
  static int ReadMore(Worker& ioWorker, bool iLimited, Clock::time_point iDeadline);

  std::vector<Worker> mWorkers;
  const std::vector<std::string>* mNames = nullptr;
  FileCheck mCheck;
  double mTimeLimit = 0;
  pid_t mParent = 0;
};
} // namespace kexstats_tool

#endif
