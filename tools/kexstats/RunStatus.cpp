// Looking at a whole run: listing both directories, checking each pair (in child processes
// when asked for), and putting the results in name order.
#include "RunStatus.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeCompleteFile.h"
#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXUnicodeString.h"
#include "DiffReport.h"
#include "StatusWire.h"
#include "TextEscape.h"
#include "TreeAccess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kexstats
{
namespace
{
// Checks the stats files of an output directory against their namesakes in a baseline directory
// and gives each a state and a reason. LookAtRun lists both directories, has CheckOneFile load and
// diff each current file, adds the baselines without a current file, and merges all by name. With
// several jobs, CheckInWorkers forks processes that each check a share of the names and send
// encoded results through pipes. The parent drains the pipes before it waits for the processes,
// and places results by name index, so arrival order does not matter.
std::string JoinPath(const std::string& iDirectory, const std::string& iName)
{
  return iDirectory + "/" + iName;
}

// Without a line feed, find gives npos and substr returns the whole text.
std::string FirstLine(const std::string& iText)
{
  return iText.substr(0, iText.find('\n'));
}

// A final line feed adds no empty line: "a\nb\n" gives two lines, and an empty text gives none.
std::vector<std::string> Lines(const std::string& iText)
{
  std::vector<std::string> lines;
  std::istringstream in(iText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WithoutLastLineFeed(std::string iText)
{
  if (!iText.empty() && iText.back() == '\n') iText.pop_back();
  return iText;
}

// Reads one side; on failure marks ioStatus unreadable and returns null.
TreePtr ReadSide(const char* iSide, const std::string& iPath, FileStatus& ioStatus)
{
  // The raw bytes are read besides the tree, because the checks for line ends and completeness
  // work on bytes, not on the parsed items.
  std::string bytes;
  const std::string error = ReadRegularFile(iPath, bytes);
  if (!error.empty())
  {
    ioStatus.state = FileState::Unreadable;
    ioStatus.reason = std::string(iSide) + ": " + EscapeForDisplay(FirstLine(error));
    ioStatus.report.push_back(EscapeForDisplay(FirstLine(error)));
    return nullptr;
  }
  std::string report;
  TreePtr tree = LoadTree(iPath, report);
  const std::string crlf = CrlfLineEndsCause(bytes);
  if (!tree)
  {
    ioStatus.state = FileState::Unreadable;
    const std::string unreadable = UnreadableCause(bytes, report);
    // An empty cause stays empty, so the tests below can still tell whether one was found.
    const std::string cause = unreadable.empty() ? unreadable : std::string(iSide) + " file " + unreadable;
    ioStatus.report = Lines(report);
    if (!cause.empty()) ioStatus.report.push_back(WithoutLastLineFeed(cause));
    // A recognised cause makes the better reason; failing that, the first line of the library's
    // report is used.
    ioStatus.reason = std::string(iSide) + ": " + (cause.empty() ? FirstLine(report) : WithoutLastLineFeed(cause));
    return nullptr;
  }
  // CRLF line ends are reported in place of the comparison with the written form. Either finding
  // is a warning only: the tree is still returned and the state is left alone.
  const std::string incomplete = crlf.empty() ? CompareWithWrittenForm(bytes, *tree) : crlf;
  if (!incomplete.empty()) ioStatus.warnings.push_back(std::string(iSide) + " file " + WithoutLastLineFeed(incomplete));
  return tree;
}

// Only ENOENT counts as absent. A path that fails otherwise, say for lack of permission, counts as
// existing, so that CheckOneFile goes on to read it and does not call the file new.
bool Exists(const std::string& iPath)
{
  struct stat status;
  return ::stat(iPath.c_str(), &status) == 0 || errno != ENOENT;
}

std::string Plural(long iCount, const char* iWord)
{
  return std::to_string(iCount) + " " + iWord + (iCount == 1 ? "" : "s");
}

// "3 differences (1 number, 2 string), 1 not compared by the library's check".
std::string DifferenceSummary(const DiffResult& iDiff)
{
  if (iDiff.Total() == 0) return std::string();
  std::string summary = Plural(iDiff.Total(), "difference") + " (" + DifferenceCounts(iDiff) + ")";
  if (iDiff.notCheckedByLibrary > 0)
    summary += ", " + std::to_string(iDiff.notCheckedByLibrary) + " not compared by the library's check";
  return summary;
}

// UTC, as the closing Z says. A four-digit year makes 20 characters, which fit the buffer with
// their terminator.
std::string TimeNow()
{
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A write to a pipe may take part of the bytes: if 65536 of 100000 go out first, the next call
// starts there with 34464 left. An interrupted call is repeated; other failures end the loop with
// false.
bool WriteAll(int iDescriptor, const std::string& iBytes)
{
  std::size_t written = 0;
  while (written < iBytes.size())
  {
    const ssize_t step = ::write(iDescriptor, iBytes.data() + written, iBytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return false;
    written += static_cast<std::size_t>(step);
  }
  return true;
}

// A child process that checks every iWorkers-th name from iFirst and sends each result as
// soon as it has it.
struct Worker
{
  pid_t process = -1;
  // The parent's read end of the pipe, closed by CollectOutputs at end of file.
  int output = -1;
  // Encoded records as they arrive; a read may end in the middle of one, so decoding waits until
  // collection is over.
  std::string received;
};

// With 5 names and 2 workers, worker 0 takes indexes 0, 2 and 4, and worker 1 takes 1 and 3. The
// process leaves through _exit, which skips the exit handlers and stream buffers inherited from
// the parent. Status 1 is what EndOf reports as a result that could not be sent.
[[noreturn]] void RunWorker(const std::vector<std::string>& iNames, std::size_t iFirst, std::size_t iWorkers,
                            const StatusOptions& iOptions, int iOutput)
{
  for (std::size_t index = iFirst; index < iNames.size(); index += iWorkers)
  {
    std::string record;
    // The index travels with the record, since the parent needs it to find the result's slot.
    EncodeFileStatus(index, CheckOneFile(iNames[index], iOptions), record);
    if (!WriteAll(iOutput, record)) ::_exit(1);
  }
  ::_exit(0);
}

// Starts the workers; false, with oError set, when a pipe or a process cannot be made (the
// workers already started are then left to finish and are waited for by the caller).
bool StartWorkers(const std::vector<std::string>& iNames, const StatusOptions& iOptions, std::vector<Worker>& oWorkers,
                  std::string& oError)
{
  // No more workers than names. The cast needs a job count that is not negative; LookAtRun comes
  // here only with more than one.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(iOptions.jobs), iNames.size());
  // A fork copies unwritten stream buffers, so they are emptied first; otherwise a child could
  // print the same text again.
  std::cout.flush();
  std::cerr.flush();
  for (std::size_t first = 0; first < count; ++first)
  {
    int ends[2];
    if (::pipe(ends) != 0)
    {
      oError = std::string("cannot make a pipe for a checking process: ") + std::strerror(errno);
      return false;
    }
    // The child keeps the write end, the parent the read end. The parent closes its write end
    // before the next fork: a copy left open there or in a later child would keep CollectOutputs
    // from seeing end of file.
    const pid_t process = ::fork();
    if (process == 0)
    {
      ::close(ends[0]);
      // The child has inherited the read ends of the workers started earlier and has no use for
      // them.
      for (const Worker& started : oWorkers) ::close(started.output);
      RunWorker(iNames, first, count, iOptions, ends[1]);
    }
    ::close(ends[1]);
    if (process < 0)
    {
      ::close(ends[0]);
      oError = std::string("cannot start a checking process: ") + std::strerror(errno);
      return false;
    }
    oWorkers.push_back({process, ends[0], std::string()});
  }
  return true;
}

// Reads every worker's output until all have closed it.
void CollectOutputs(std::vector<Worker>& ioWorkers)
{
  // Entry i watches worker i throughout, so a finished entry is disabled, not erased. All pipes
  // are served together, so that a worker blocked on a full pipe can go on while others are still
  // checking.
  std::vector<pollfd> watched;
  for (const Worker& worker : ioWorkers) watched.push_back({worker.output, POLLIN, 0});
  std::size_t open = watched.size();
  char buffer[65536];
  while (open > 0)
  {
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
    for (std::size_t index = 0; index < watched.size(); ++index)
    {
      // Tests for any event, not just POLLIN: a hang-up has to reach read as well, whose result of
      // 0 marks the end.
      if (watched[index].fd < 0 || watched[index].revents == 0) continue;
      const ssize_t step = ::read(watched[index].fd, buffer, sizeof buffer);
      if (step < 0 && errno == EINTR) continue;
      if (step > 0)
      {
        ioWorkers[index].received.append(buffer, static_cast<std::size_t>(step));
        continue;
      }
      ::close(watched[index].fd);
      // poll skips negative descriptors, so this entry stays in place without waking the loop
      // again.
      watched[index].fd = -1;
      --open;
    }
  }
}

// Why a worker ended as it did; "" for a clean exit.
std::string EndOf(pid_t iProcess)
{
  // Also reaps the process. It must run after the output is drained, because a worker stuck on a
  // full pipe would not exit and this wait would not return.
  int status = 0;
  while (::waitpid(iProcess, &status, 0) < 0)
    if (errno != EINTR) return std::string("lost its checking process: ") + std::strerror(errno);
  if (WIFSIGNALED(status)) return "its checking process was killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "its checking process could not send the result";
  return std::string();
}

// oResults must already hold one element per name. A worker that dies costs only the results it
// had not sent, which become unreadable entries; the returned error is for a failed start.
std::string CheckInWorkers(const std::vector<std::string>& iNames, const StatusOptions& iOptions,
                           std::vector<FileStatus>& oResults)
{
  std::vector<Worker> workers;
  std::string error;
  const bool started = StartWorkers(iNames, iOptions, workers, error);
  // Runs after a failed start too, so that the workers already going can finish and be waited for.
  CollectOutputs(workers);
  std::vector<bool> arrived(iNames.size(), false);
  for (Worker& worker : workers)
  {
    std::size_t offset = 0, index = 0;
    FileStatus status;
    // The index is checked against the names before it is used to reach a slot.
    while (DecodeFileStatus(worker.received, offset, index, status) && index < iNames.size())
    {
      oResults[index] = std::move(status);
      arrived[index] = true;
    }
    const std::string end = EndOf(worker.process);
    // A worker's position in the vector is the first index it was given, and the number of workers
    // is its stride. Worker 1 of 3 with 8 names has 1, 4 and 7; if it sent 1 and died, 4 and 7 are
    // filled in here. After a failed start the stride would be wrong, hence the test of started.
    for (std::size_t missing = static_cast<std::size_t>(&worker - workers.data()); missing < iNames.size();
         missing += workers.size())
      if (!arrived[missing] && started)
      {
        oResults[missing].name = iNames[missing];
        oResults[missing].state = FileState::Unreadable;
        oResults[missing].reason = end.empty() ? "no result from its checking process" : end;
      }
  }
  return started ? std::string() : error;
}
} // namespace

const char* FileStateName(FileState iState)
{
  // Indexed by the enumerator's value, so the names must stay in the order of FileState.
  static const char* const kNames[kFileStateCount] = {"match", "differ", "new", "stale", "unreadable"};
  return kNames[static_cast<int>(iState)];
}

// Directories already set are kept. The baseline has two variables, the second consulted only when
// the first is empty. The result has one line per directory still unknown and is empty when both
// are set.
std::string FillDirectoriesFromEnvironment(StatusOptions& ioOptions)
{
  if (ioOptions.outputDirectory.empty())
    ioOptions.outputDirectory = KEXStatsTreeEnvOptions::_OutputPath.GetStringValue().ConvertToChar();
  if (ioOptions.baselineDirectory.empty())
    ioOptions.baselineDirectory = KEXStatsTreeEnvOptions::_InputPath.GetStringValue().ConvertToChar();
  if (ioOptions.baselineDirectory.empty())
    ioOptions.baselineDirectory = KEXStatsTreeEnvOptions::_ZULPQSInputPath.GetStringValue().ConvertToChar();
  std::string missing;
  if (ioOptions.outputDirectory.empty())
    missing += "no output directory: set ZUL_PQS_OUT or give --output-dir\n";
  if (ioOptions.baselineDirectory.empty())
    missing += "no baseline directory: set KEXStatsTree_InputPath (or ZUL_PQS_IN) or give --baseline-dir\n";
  return missing;
}

// Appends to oNames, leaving out names that start with a dot. The listing's order is kept, and
// LookAtRun depends on its being sorted.
bool ListStatsFileNames(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError)
{
  std::vector<std::string> names;
  if (!ListRegularFiles(iDirectory, names, oError)) return false;
  for (const std::string& name : names)
    if (name[0] != '.') oNames.push_back(name);
  return true;
}

// The current side is read first, so an unreadable current file is reported as such even when it
// has no baseline.
FileStatus CheckOneFile(const std::string& iName, const StatusOptions& iOptions)
{
  FileStatus status;
  status.name = iName;
  status.currentPath = JoinPath(iOptions.outputDirectory, iName);
  status.baselinePath = JoinPath(iOptions.baselineDirectory, iName);
  const TreePtr current = ReadSide("current", status.currentPath, status);
  if (!current) return status;
  if (!Exists(status.baselinePath))
  {
    status.state = FileState::New;
    status.reason = "no baseline";
    // A new file keeps no baseline path, as there is nothing at that place.
    status.baselinePath.clear();
    return status;
  }
  const TreePtr baseline = ReadSide("baseline", status.baselinePath, status);
  if (!baseline) return status;
  DiffOptions options;
  options.maxDifferences = iOptions.maxDifferences;
  status.diff = DiffTrees(*current, *baseline, options);
  // The library's verdict decides the state, not the number of differences, so a match can still
  // carry a reason that lists differences its check does not compare.
  status.state = status.diff.libraryVerdict ? FileState::Match : FileState::Differ;
  status.reason = DifferenceSummary(status.diff);
  return status;
}

// Returns an empty string on success. After an error, oStatus holds just the directories and the
// time.
std::string LookAtRun(const StatusOptions& iOptions, RunStatus& oStatus)
{
  oStatus = RunStatus();
  oStatus.outputDirectory = iOptions.outputDirectory;
  oStatus.baselineDirectory = iOptions.baselineDirectory;
  oStatus.time = TimeNow();
  std::vector<std::string> currentNames, baselineNames;
  std::string error;
  if (!ListStatsFileNames(iOptions.outputDirectory, currentNames, error) ||
      !ListStatsFileNames(iOptions.baselineDirectory, baselineNames, error))
    return error + "\n";
  // One slot per current name, at the same index, so both ways of checking leave the results in
  // name order.
  std::vector<FileStatus> checked(currentNames.size());
  if (iOptions.jobs <= 1 || currentNames.size() <= 1)
    std::transform(currentNames.begin(), currentNames.end(), checked.begin(),
                   [&iOptions](const std::string& iName) { return CheckOneFile(iName, iOptions); });
  else
    error = CheckInWorkers(currentNames, iOptions, checked);
  if (!error.empty()) return error + "\n";
  std::vector<FileStatus> stale;
  // The binary search needs currentNames sorted by the same string order.
  for (const std::string& name : baselineNames)
    if (!std::binary_search(currentNames.begin(), currentNames.end(), name))
    {
      FileStatus status;
      status.name = name;
      status.state = FileState::Stale;
      status.baselinePath = JoinPath(iOptions.baselineDirectory, name);
      status.reason = "no current file";
      stale.push_back(std::move(status));
    }
  // Both inputs are in name order and share no name: checked a and c with stale b give a, b, c.
  // The entries are moved because each can carry a whole diff and its texts.
  std::merge(std::make_move_iterator(checked.begin()), std::make_move_iterator(checked.end()),
             std::make_move_iterator(stale.begin()), std::make_move_iterator(stale.end()), std::back_inserter(oStatus.files),
             [](const FileStatus& iLeft, const FileStatus& iRight) { return iLeft.name < iRight.name; });
  for (const FileStatus& file : oStatus.files) ++oStatus.counts[static_cast<int>(file.state)];
  return std::string();
}
} // namespace kexstats
