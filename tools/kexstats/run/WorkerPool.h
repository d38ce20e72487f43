// The checking processes of a run: each checks every N-th file in a child process of its own
// and sends its results over a pipe in the framed form of StatusWire.h.
#ifndef KEXSTATS_TOOL_WORKER_POOL_H
#define KEXSTATS_TOOL_WORKER_POOL_H

#include "FileStatus.h"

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

  // Starts iCount processes; name i of iNames is checked with iCheck by process i % iCount,
  // which sends the results in order. "" when all run, else what failed (raw; those started
  // are stopped with the pool).
  std::string Start(const std::vector<std::string>& iNames, const FileCheck& iCheck, std::size_t iCount);

  // The result for name iIndex (of iName), decoded once from its worker's pipe when the whole
  // record has come; an unreadable status with the reason when the worker ended before sending
  // it or sent a record that does not decode.
  FileStatus Take(std::size_t iIndex, const std::string& iName);

private:
  struct Worker
  {
    pid_t process;
    int output;
    std::string received;
    std::size_t taken; // the bytes of received whose records were taken
    std::string end;   // why it stopped sending, once it has
  };

  // Takes the next record of ioWorker when all of it is held; false when more must be read.
  static bool TakeHeldRecord(Worker& ioWorker, std::size_t iIndex, FileStatus& oStatus);
  // False at the end of the worker's output.
  static bool ReadMore(Worker& ioWorker);

  std::vector<Worker> mWorkers;
};
} // namespace kexstats_tool

#endif
