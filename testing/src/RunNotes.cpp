// This process's part of its run: the noted program and test, its process record and the files
// its tests claimed.
#include "RunNotes.h"

#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXSystem.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <unistd.h>

namespace kexstats
{
namespace check
{
namespace
{
struct Notes
{
  std::mutex lock;
  workflow::ProgramRecord program; // id empty until a program is noted
  std::string test;
  std::set<std::string> recordedIn;         // output directories holding the process record
  std::map<std::string, std::string> files; // current file path -> the test that wrote it
};

Notes& TheNotes()
{
  static Notes* notes = new Notes; // never destroyed: checks may run during static destruction
  return *notes;
}

std::string Variable(const char* iName)
{
  const char* value = KEXGetEnv(iName);
  return value ? value : "";
}

workflow::Outcome WriteRecordOnce(Notes& ioNotes, const std::string& iOutputDirectory)
{
  if (ioNotes.program.id.empty() || ioNotes.recordedIn.count(iOutputDirectory)) return workflow::Outcome();
  const workflow::Outcome written = workflow::WriteProgramRecord(iOutputDirectory, ioNotes.program);
  if (written.Ok()) ioNotes.recordedIn.insert(iOutputDirectory);
  return written;
}
} // namespace

std::string CurrentTest()
{
  Notes& notes = TheNotes();
  std::lock_guard<std::mutex> hold(notes.lock);
  return notes.test;
}

std::string ProcessId()
{
  Notes& notes = TheNotes();
  std::lock_guard<std::mutex> hold(notes.lock);
  return notes.program.id;
}

std::string ShardOfThisProcess()
{
  const std::string index = Variable("GTEST_SHARD_INDEX"), total = Variable("GTEST_TOTAL_SHARDS");
  return index.empty() || total.empty() ? std::string() : index + "/" + total;
}

workflow::Outcome EnsureProcessRecord(const std::string& iOutputDirectory)
{
  Notes& notes = TheNotes();
  std::lock_guard<std::mutex> hold(notes.lock);
  return WriteRecordOnce(notes, iOutputDirectory);
}

std::string ClaimFile(const std::string& iOutputDirectory, const std::string& iFileName, const std::string& iPath,
                      const std::string& iTest)
{
  if (iTest.empty()) return std::string();
  Notes& notes = TheNotes();
  {
    std::lock_guard<std::mutex> hold(notes.lock);
    const auto claimed = notes.files.emplace(iPath, iTest);
    if (!claimed.second && claimed.first->second != iTest) return claimed.first->second;
  }
  // Another process of the same run: only a marked start tells which records are of this run.
  // The start names every test of the run, so it is parsed only for a record of another test
  // made by another process, never for the test's own earlier record, the usual one.
  std::error_code failure;
  workflow::CheckRecord earlier;
  if (!std::filesystem::exists(workflow::RunStartPath(iOutputDirectory), failure) ||
      !workflow::ReadCheckRecord(iOutputDirectory, iFileName, earlier).Ok() || earlier.test.empty() ||
      earlier.test == iTest || earlier.process == ProcessId())
    return std::string();
  workflow::RunStart start;
  if (!workflow::ReadRunStart(iOutputDirectory, start).Ok()) return std::string();
  return earlier.time >= start.started ? earlier.test : std::string();
}
} // namespace check

void NoteTestProgram(const TestProgram& iProgram)
{
  check::Notes& notes = check::TheNotes();
  std::lock_guard<std::mutex> hold(notes.lock);
  workflow::ProgramRecord& record = notes.program;
  std::error_code failure;
  const std::string name = iProgram.name.empty() ? std::filesystem::read_symlink("/proc/self/exe", failure).string() : iProgram.name;
  record.program = name.empty() ? std::string("program") : name.substr(name.rfind('/') + 1);
  record.started = workflow::TimeNow();
  record.id = record.program + "-" + std::to_string(::getpid()) + "-" + std::to_string(record.started);
  record.tests = iProgram.tests;
  record.selected = iProgram.selected;
  std::sort(record.tests.begin(), record.tests.end());
  std::sort(record.selected.begin(), record.selected.end());
  record.shard = check::ShardOfThisProcess();
  notes.recordedIn.clear();
  notes.files.clear();
  // The directory of ZUL_PQS_OUT learns at once that this program runs, also when none of the
  // tests it runs makes a check.
  const workflow::Directories directories = workflow::ResolveDirectories({"", "", "", ""});
  if (directories.output.Known()) check::WriteRecordOnce(notes, directories.output.path);
}

bool RunsUnderCTest()
{
  return check::Variable("KEXSTATS_CTEST") == "1";
}

void NoteCurrentTest(const std::string& iFullName)
{
  check::Notes& notes = check::TheNotes();
  std::lock_guard<std::mutex> hold(notes.lock);
  notes.test = iFullName;
}
} // namespace kexstats
