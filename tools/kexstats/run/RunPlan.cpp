// Gathering a run's output directories and its records into one plan.
#include "RunPlan.h"

#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeRules.h"
#include "KEXStatsTreeVariants.h"

#include <algorithm>
#include <map>
#include <set>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using workflow::CheckRecord;
using workflow::ProgramRecord;

// iSorted must be in ascending operator< order: the search is binary, so an unsorted list makes
// names seem absent without any error.
bool Holds(const std::vector<std::string>& iSorted, const std::string& iName)
{
  return std::binary_search(iSorted.begin(), iSorted.end(), iName);
}

// The records of all output directories, with what follows from them about each process.
// Lookups are by key, so a run of one process per test costs no more per record.
class RunKnowledge
{
public:
  // Called once per output directory. Leftover and Conclude read the merged maps, so every
  // directory has to be added before either is used.
  void Add(const workflow::RunRecords& iRecords)
  {
    // A run start alone makes the run known, so if it lists tests and no process ran any of them,
    // the run counts as partial rather than whole.
    if (iRecords.start.started > 0) mKnown = true;
    for (const ProgramRecord& program : iRecords.start.suite) mSuites[program.program].insert(program.tests.begin(), program.tests.end());
    for (const auto& suite : iRecords.suites) mTestsOfSuite.insert(suite);
    for (const ProgramRecord& program : iRecords.programs)
    {
      // A process that started before its directory's run start belongs to an earlier run.
      if (program.started < iRecords.start.started) continue;
      mKnown = true;
      mProcesses[program.id] = Process{program.program, program.started};
      ProgramRecord& newest = mNewest[program.program];
      // On equal start times the record read later wins, so the order of the output directories
      // decides the tie.
      if (program.started >= newest.started) newest = program;
      for (const std::string& test : program.selected)
      {
        // Shards or repeated processes of one program may each have run the same test. A new entry
        // starts at 0 and max keeps the latest start, whatever order the records come in.
        std::int64_t& latest = mLatestRun[{program.program, test}];
        latest = std::max(latest, program.started);
      }
    }
  }

  // Why the record's current file is left over from an earlier run; "" when it is not.
  std::string Leftover(const CheckRecord& iRecord, std::int64_t iRunStart) const
  {
    const std::string by = iRecord.test.empty() ? std::string("a check") : iRecord.test;
    if (iRecord.time < iRunStart) return "written by " + by + " before this run started";
    const auto process = mProcesses.find(iRecord.process);
    // Without a test name or a process of this run there is nothing to compare the record with, so
    // the file is taken as current. Only the time check above applies to such records.
    if (iRecord.test.empty() || process == mProcesses.end()) return std::string();
    const std::string& program = process->second.program;
    // at() finds the program because Add fills mProcesses and mNewest from the same record. The
    // newest process decides what the program holds, so a file written by a test since removed
    // from it is left over.
    if (!Holds(TestsOf(mNewest.at(program)), iRecord.test)) return "written by " + by + ", which " + program + " no longer holds";
    const auto latest = mLatestRun.find({program, iRecord.test});
    // Example: a process started at 100 ran the test and wrote the file, and another of the same
    // program, started at 200, ran the test again. The record still names the first process, and
    // 200 > 100, so the file is left over. With equal starts the writer is itself the latest run,
    // and the file stays current.
    if (latest != mLatestRun.end() && latest->second > process->second.started)
      return "written by " + by + " in an earlier run; it ran again since without writing this file";
    return std::string();
  }

  // Builds the set of tests the run should hold from the run starts and the newest processes, then
  // subtracts those that ran. Tests are compared by name alone here, so one name in two programs
  // counts once.
  void Conclude(RunPlan& ioPlan) const
  {
    ioPlan.known = mKnown;
    std::set<std::string> suite;
    for (const auto& program : mSuites) suite.insert(program.second.begin(), program.second.end());
    // Both iterators must come from the same vector, which holds because TestsOf returns a
    // reference. Returning a copy would pair iterators of two different vectors.
    for (const auto& program : mNewest) suite.insert(TestsOf(program.second).begin(), TestsOf(program.second).end());
    std::set<std::string> ran;
    for (const auto& run : mLatestRun) ran.insert(run.first.second);
    std::vector<std::string> notRun;
    for (const std::string& test : suite)
      if (!ran.count(test)) notRun.push_back(test);
    ioPlan.suiteTests = static_cast<long>(suite.size());
    // Counted by subtraction, so a test that ran but is not in the suite set does not raise the
    // number: with 10 in the set and 7 not run, this is 3.
    ioPlan.ranTests = ioPlan.suiteTests - static_cast<long>(notRun.size());
    ioPlan.whole = !mKnown || notRun.empty();
    if (ioPlan.whole) return;
    ioPlan.partial = std::to_string(ioPlan.ranTests) + " of " + std::to_string(ioPlan.suiteTests) +
                     " tests ran (a filtered or sharded run); not run: ";
    // At most three names are written out. With 7 tests not run, the text lists three and ends in
    // "and 4 more".
    for (std::size_t index = 0; index < notRun.size() && index < 3; ++index)
      ioPlan.partial += (index ? ", " : "") + notRun[index];
    if (notRun.size() > 3) ioPlan.partial += " and " + std::to_string(notRun.size() - 3) + " more";
  }

private:
  struct Process
  {
    std::string program;
    std::int64_t started;
  };

  const std::vector<std::string>& TestsOf(const ProgramRecord& iProcess) const
  {
    // Static, because the caller gets a reference that must outlive this call.
    static const std::vector<std::string> kNone;
    const auto tests = mTestsOfSuite.find(iProcess.suite);
    return tests == mTestsOfSuite.end() ? kNone : tests->second;
  }

  bool mKnown = false;
  std::map<std::string, std::set<std::string>> mSuites;                  // from run starts: program -> tests
  std::map<std::string, std::vector<std::string>> mTestsOfSuite;         // suite -> tests
  std::map<std::string, Process> mProcesses;                             // of this run, by id
  std::map<std::string, ProgramRecord> mNewest;                          // the newest process of each program
  std::map<std::pair<std::string, std::string>, std::int64_t> mLatestRun; // (program, test) -> the latest start that ran it
};

struct Directory
{
  std::string path;
  std::vector<std::string> names;
  workflow::RunRecords records;
};

// Null when the file has no record. The search needs the checks sorted by file, and the result
// points into iDirectory, so it lasts only as long as those records stay unchanged.
const CheckRecord* RecordOf(const Directory& iDirectory, const std::string& iName)
{
  const auto record = std::lower_bound(iDirectory.records.checks.begin(), iDirectory.records.checks.end(), iName,
                                       [](const CheckRecord& iRecord, const std::string& iFile) { return iRecord.file < iFile; });
  return record != iDirectory.records.checks.end() && record->file == iName ? &*record : nullptr;
}

// "a.stats in out1 (Mesh.A) and in out2 (Mesh.B) hold different bytes".
std::string ConflictOf(const std::string& iName, const std::vector<const Directory*>& iHolders)
{
  std::string text = iName + " differs between the output directories:";
  for (const Directory* holder : iHolders)
  {
    text += " " + holder->path;
    const CheckRecord* record = RecordOf(*holder, iName);
    if (record && !record->test.empty()) text += " (written by " + record->test + ")";
  }
  return text + "; each shard must leave its own files, or the same bytes";
}

// The output directory whose current file of iName stands for it: when all hold the same bytes,
// the one whose check is the latest (an earlier one's record may be of an earlier run).
const Directory* ChooseCurrent(const std::string& iName, const std::vector<const Directory*>& iHolders, PlannedFile& ioFile)
{
  // iHolders must not be empty. A single holder has nothing to be compared with, so its file is
  // not read here.
  const Directory* chosen = iHolders.front();
  std::string first, other;
  if (iHolders.size() > 1) workflow::ReadRegularFile(workflow::JoinPath(chosen->path, iName), first);
  for (std::size_t index = 1; index < iHolders.size(); ++index)
  {
    workflow::ReadRegularFile(workflow::JoinPath(iHolders[index]->path, iName), other);
    // Comparing each file with the first is enough: if all equal the first, they equal each other.
    // The conflict text names every holder, not just the two that differ.
    if (other != first) ioFile.conflict = ConflictOf(iName, iHolders);
    const CheckRecord* record = RecordOf(*iHolders[index], iName);
    const CheckRecord* best = RecordOf(*chosen, iName);
    // A holder with a record beats one without, and on equal times the earlier directory stays
    // chosen.
    if (record && (!best || record->time > best->time)) chosen = iHolders[index];
  }
  ioFile.outputDirectory = chosen->path;
  return chosen;
}
// Removes the entries of variant baselines whose generic name has a current file of this run
// (see DropVariantsOf).
void DropVariantBaselines(std::vector<PlannedFile>& ioFiles)
{
  // Both lists inherit the name order of ioFiles, which the binary searches in DropVariantsOf and
  // in the erase below rely on. A generic file that is left over is not put in current, so its
  // variant baselines keep their entries.
  std::vector<std::string> current, baselinesAlone;
  for (const PlannedFile& file : ioFiles)
    if (file.HasCurrent() && file.leftover.empty())
      current.push_back(file.name);
    else if (!file.HasCurrent())
      baselinesAlone.push_back(file.name);
  std::vector<std::string> kept = baselinesAlone;
  DropVariantsOf(current, kept);
  if (kept.size() == baselinesAlone.size()) return;
  ioFiles.erase(std::remove_if(ioFiles.begin(), ioFiles.end(),
                               [&kept](const PlannedFile& iFile) { return !iFile.HasCurrent() && !Holds(kept, iFile.name); }),
                ioFiles.end());
}
} // namespace

bool ListStatsFileNames(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError)
{
  std::vector<std::string> names;
  const workflow::Outcome listed = workflow::ListRegularFiles(iDirectory, names);
  oError = listed.cause;
  if (!listed.Ok()) return false;
  // Names are appended to oNames without clearing it, so callers pass an empty list. On failure it
  // is left untouched.
  for (const std::string& name : names)
    if (name[0] != '.' && name != workflow::kRulesFileName) oNames.push_back(name);
  return true;
}

void DropVariantsOf(const std::vector<std::string>& iCurrentNames, std::vector<std::string>& ioBaselineNames)
{
  const auto isCurrent = [&iCurrentNames](const std::string& iName) { return Holds(iCurrentNames, iName); };
  ioBaselineNames.erase(std::remove_if(ioBaselineNames.begin(), ioBaselineNames.end(),
                                       [&](const std::string& iName) {
                                         const std::string generic = workflow::GenericNameOf(iName);
                                         // A variant name goes only if its generic name is current
                                         // and it is not itself a current file. An empty generic
                                         // name keeps the entry.
                                         return !generic.empty() && !isCurrent(iName) && isCurrent(generic);
                                       }),
                        ioBaselineNames.end());
}

std::string PlanRun(const std::vector<std::string>& iOutputDirectories, const std::string& iBaselineDirectory, RunPlan& oPlan)
{
  oPlan = RunPlan();
  oPlan.outputDirectories = iOutputDirectories;
  oPlan.baselineDirectory = iBaselineDirectory;
  std::string error;
  // Sized once and not resized afterwards, since holders keeps pointers to its elements.
  std::vector<Directory> directories(iOutputDirectories.size());
  RunKnowledge knowledge;
  for (std::size_t index = 0; index < directories.size(); ++index)
  {
    Directory& directory = directories[index];
    directory.path = iOutputDirectories[index];
    if (!ListStatsFileNames(directory.path, directory.names, error)) return error;
    const workflow::Outcome read = workflow::ReadRunRecords(directory.path, directory.records);
    if (!read.Ok()) return read.Sentence();
    knowledge.Add(directory.records);
    oPlan.unreadableRecords.insert(oPlan.unreadableRecords.end(), directory.records.unreadable.begin(),
                                   directory.records.unreadable.end());
  }
  if (!ListStatsFileNames(iBaselineDirectory, oPlan.baselineNames, error)) return error;
  knowledge.Conclude(oPlan);

  // The map's order makes oPlan.files sorted by name with one entry each, which WalkPlan's
  // lower_bound depends on.
  std::map<std::string, std::vector<const Directory*>> holders;
  for (const Directory& directory : directories)
    for (const std::string& name : directory.names) holders[name].push_back(&directory);
  // The lookup alone creates an entry with no holders, so a baseline without a current file is
  // planned too.
  for (const std::string& name : oPlan.baselineNames) holders[name];
  for (const auto& entry : holders)
  {
    PlannedFile file;
    file.name = entry.first;
    file.baseline = Holds(oPlan.baselineNames, file.name);
    const Directory* holder = entry.second.empty() ? nullptr : ChooseCurrent(file.name, entry.second, file);
    // A conflict leaves no single file for a record to describe, so none is attached and the file
    // is not tested for being left over.
    const CheckRecord* record = holder && file.conflict.empty() ? RecordOf(*holder, file.name) : nullptr;
    if (record)
    {
      file.recorded = true;
      file.record = *record;
      // Judged against the run start of the holder's own directory, as each directory carries its
      // own.
      file.leftover = knowledge.Leftover(file.record, holder->records.start.started);
    }
    oPlan.files.push_back(std::move(file));
  }
  // Runs last because it needs the leftover texts set in the loop above.
  DropVariantBaselines(oPlan.files);
  return std::string();
}
} // namespace kexstats_tool
