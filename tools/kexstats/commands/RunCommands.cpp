// The commands about a whole run: status (every stats file against its baseline) and prune
// (baselines that no test writes any more).
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeTextEscape.h"
#include "KEXStatsTreeVariants.h"
#include "RunOptions.h"
#include "RunStatus.h"
#include "StatusReports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <memory>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kStatusHelp = {
  "every stats file of the run against its baseline", "[options]",
  "Checks every stats file of the run against its baseline and prints one line per file, then\n"
  "the counts. A file's state comes from the record its check left (the test's own verdict,\n"
  "with the test's options and variant) while the files are the bytes the check compared and\n"
  "the rules file is the one it was judged under; else the file is judged again, with the\n"
  "check's options when it has a record, and as a test's check judges it by default when it\n"
  "has none: every difference in the whole tree fails, but for what the rules file of the\n"
  "baseline directory (kexstats.toml) lets through. Several --output-dir (one per shard or\n"
  "machine) are judged as one run.\n"
  "  match            the check passes\n"
  "  differ           the check fails (with the number of differences of each kind), or the\n"
  "                   baseline is not in the library's own form\n"
  "  new              there is no baseline\n"
  "  stale            after a whole run, a baseline with no current file (a warning; see\n"
  "                   --fail-on-stale, kexstats prune)\n"
  "  not in this run  after a filtered or sharded run, a baseline whose test did not run\n"
  "  leftover         a current file of an earlier run (a renamed or removed test)\n"
  "  ignored          a file that is not a stats file and that no check recorded\n"
  "  unreadable       one of the two does not read as a stats file (with the reason)\n"
  "  conflict         two output directories hold different bytes under one name\n"
  "Each difference let through is listed below its file with the rule or option that did, and\n"
  "a note says when the library's check alone would have decided otherwise. With a variant (the\n"
  "check's; else --variant, KEXSTATS_VARIANT) a file is compared with its variant's baseline\n"
  "where there is one. A file that reads but is not in the library's own form (cut short, CRLF\n"
  "line ends, edited by hand) gets a warning line. Hidden files (a leading '.') and\n"
  "kexstats.toml are not looked at.\n",
  "Exit status: 0 when every file of the run matches and none is new or unreadable, 1 for a\n"
  "difference or a new file (or a stale one with --fail-on-stale), 2 for an unreadable file, a\n"
  "conflict, a directory that cannot be listed, a rules file that cannot be used, a report that\n"
  "cannot be written or a usage error.\n"};

const CommandHelp kPruneHelp = {
  "list (or delete) baselines that no test writes any more", "[--delete] [--output-dir DIR]... [--baseline-dir DIR]",
  "Lists the stale baselines: files of the baseline directory with no current file of this\n"
  "run (none, or only one left over from an earlier run). With --delete they are deleted. Only\n"
  "a complete stats file is deleted, and only when it still is the file that was checked (the\n"
  "same file, the same bytes) at the moment of its deletion; any other is listed as kept.\n"
  "--delete deletes nothing, and says why, after a filtered or sharded run (a test that did\n"
  "not run may still check its baseline) and when the output directories hold no current\n"
  "stats file (the tests have not run). A variant baseline (NAME.<variant>.stats) of a current\n"
  "file is that file's baseline, never stale; one that holds the bytes of its generic baseline\n"
  "changes no check and is listed as redundant, but never deleted. The rules file\n"
  "(kexstats.toml) is no baseline. Directories as for kexstats status.\n",
  "Exit status: 0 when done, 2 when --delete refuses to run, a directory cannot be listed, a\n"
  "file cannot be deleted, or for a usage error.\n"};

// Goes from the worst down and the first that applies decides: a run with one unreadable file and
// three differing ones gives 2, not 1. Leftover, ignored and not-in-this-run files do not affect
// the result, and stale ones do so just when iStaleFails is set.
int ExitStatusOf(const RunSummary& iRun, bool iStaleFails)
{
  if (iRun.Count(FileState::Unreadable) > 0 || iRun.Count(FileState::Conflict) > 0) return kExitTrouble;
  if (iRun.Count(FileState::Differ) > 0 || iRun.Count(FileState::New) > 0) return kExitDifference;
  if (iStaleFails && iRun.Count(FileState::Stale) > 0) return kExitDifference;
  return kExitSuccess;
}

struct StatusSettings
{
  RunSettings run;
  bool json = false;
  std::string junit;
  bool staleFails = false;
};

// What the counts alone do not say: a partial run, leftovers, stale baselines, records that
// do not read; on std::cerr.
void WarnAboutTheRun(const RunSummary& iRun, bool iStaleFails)
{
  if (!iRun.whole)
    Complain("status", "note: a partial run: " + iRun.partial + "; their baselines are not in this run, neither passed nor failed");
  if (iRun.Count(FileState::Leftover) > 0)
    Complain("status", "warning: " + std::to_string(iRun.Count(FileState::Leftover)) +
                         " leftover current file(s) of earlier runs (shown as leftover): delete them, or empty the output "
                         "directory before a run");
  if (!iStaleFails && iRun.Count(FileState::Stale) > 0)
    Complain("status", "warning: " + std::to_string(iRun.Count(FileState::Stale)) +
                         " stale baseline(s) with no current file (kexstats prune lists them)");
  for (const std::string& record : iRun.unreadableRecords)
    Complain("status", "warning: a run record that does not read is left out: " + record);
}

// Prints while the run is walked, so results appear as files are judged and need not be held
// together; just the JUnit cases are collected, because their document needs the final counts.
int Status(const StatusSettings& iSettings)
{
  const StatusOptions options = StatusOptionsOf(iSettings.run);
  const bool staleFails = iSettings.staleFails;
  const bool json = iSettings.json;
  const bool junit = !iSettings.junit.empty();
  RunSummary run;
  JunitCases junitCases;
  bool first = true;
  const std::string error = WalkRun(options, run, [&](const FileStatus& iFile) {
    // The JSON head waits for the first file, when WalkRun has filled in what the head says about
    // the run. A run that fails before its first file thus prints no JSON at all.
    if (json && first) WriteStatusJsonStart(run, std::cout);
    if (json)
      WriteStatusJsonFile(iFile, first, std::cout);
    else
      PrintStatusLine(iFile, std::cout);
    if (junit) AddJunitCase(iFile, staleFails, junitCases);
    // Must come after both uses above: it tells that the head is written and that the next file is
    // not the first of the list.
    first = false;
  });
  if (!error.empty())
  {
    Complain("status", error);
    return kExitTrouble;
  }
  // A run without files never entered the callback, so the head is written here; otherwise the end
  // would be printed without its start.
  if (json && first) WriteStatusJsonStart(run, std::cout);
  if (json)
    WriteStatusJsonEnd(run, std::cout);
  else
  {
    PrintRunNumbers(run.numbers, std::cout);
    PrintStatusCounts(run, std::cout);
  }
  // Comes after the results and goes to the error output, so the JSON on the standard output stays
  // readable by a program.
  WarnAboutTheRun(run, staleFails);
  if (junit)
  {
    const std::string junitError = WriteReportFile(iSettings.junit, JunitDocument(run, junitCases, staleFails));
    if (!junitError.empty())
    {
      Complain("status", "cannot write the JUnit report: " + junitError);
      // A report that was asked for and not written outweighs the verdict: even a run in which
      // every file matches ends with 2.
      return kExitTrouble;
    }
  }
  return ExitStatusOf(run, staleFails);
}

// A baseline as it was checked: its bytes, and which file it was.
struct CheckedFile
{
  std::string bytes;
  // The device and inode together name one file on the system. They tell a file that was replaced
  // by another with the same bytes from the one that was checked, which the bytes alone cannot.
  dev_t device = 0;
  ino_t inode = 0;
};

// Takes the identity and the bytes through one descriptor, so both belong to the same file even if
// the path gets another one meanwhile. The final check lets through just a complete stats file, so
// success here means that the file may be deleted as a baseline.
workflow::Outcome ReadChecked(const std::string& iPath, CheckedFile& oFile)
{
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the test for a
  // regular file below then turns the pipe away.
  const int descriptor = ::open(iPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status;
  std::string why;
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
    why = std::strerror(errno);
  else if (!S_ISREG(status.st_mode))
    why = "not a regular file";
  else if (!workflow::ReadAll(descriptor, oFile.bytes))
    why = std::strerror(errno);
  // Closed after why has taken its text, since close may change errno.
  if (descriptor >= 0) ::close(descriptor);
  if (!why.empty()) return workflow::Outcome::Failure(workflow::OutcomeKind::CannotRead, iPath, "cannot read " + iPath + ": " + why);
  oFile.device = status.st_dev;
  oFile.inode = status.st_ino;
  return workflow::CheckBaselineCandidate(iPath, oFile.bytes);
}

// Deletes iPath only if it still is iChecked: the file is first renamed aside (so that nothing
// can take its place unseen), then looked at; one that changed is put back. "" when deleted,
// else why not (raw).
std::string DeleteIfUnchanged(const std::string& iPath, const CheckedFile& iChecked)
{
  // Keeps the slash: "base/a.stats" has it at 4, so the first 5 characters, "base/", remain.
  // Without a slash rfind gives npos, npos + 1 wraps to 0, and the directory is "", that is, the
  // current one.
  const std::string directory = iPath.substr(0, iPath.rfind('/') + 1);
  // The place aside is in the file's own directory, so that the rename stays within one file
  // system, where it is atomic; across file systems rename fails.
  std::string aside = directory + workflow::kTemporaryPrefix + "XXXXXX";
  // mkstemp creates an empty file under a name that was free, which holds the name until the
  // rename below replaces it. The descriptor itself is not needed.
  const int reserved = ::mkstemp(&aside[0]);
  if (reserved < 0) return "cannot make room beside it: " + std::string(std::strerror(errno));
  ::close(reserved);
  if (::rename(iPath.c_str(), aside.c_str()) != 0)
  {
    // The reason is copied before the cleanup, as unlink may set errno anew. The baseline is
    // untouched here; what goes is the empty file that held the name.
    const std::string why = std::strerror(errno);
    ::unlink(aside.c_str());
    return why;
  }
  struct stat status;
  std::string bytes;
  const int descriptor = ::open(aside.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A rename keeps the inode, so an unchanged file still has the device and inode noted by
  // ReadChecked. The bytes are compared as well, because a file rewritten in place keeps its
  // inode. The tests run from left to right, so status is used only after fstat has filled it.
  const bool same = descriptor >= 0 && ::fstat(descriptor, &status) == 0 && status.st_dev == iChecked.device &&
                    status.st_ino == iChecked.inode && workflow::ReadAll(descriptor, bytes) && bytes == iChecked.bytes;
  if (descriptor >= 0) ::close(descriptor);
  if (same && ::unlink(aside.c_str()) == 0) return std::string();
  // Put back whatever was there, unless a new file has taken the name meanwhile.
  if (::link(aside.c_str(), iPath.c_str()) == 0) ::unlink(aside.c_str());
  return same ? std::strerror(errno) : "it changed since it was checked";
}

// Whether a current file of the run is a stats file: recorded by its check, or complete.
bool IsCurrentStatsFile(const PlannedFile& iFile)
{
  // A leftover is from an earlier run and a conflict has no single content, so neither shows that
  // the tests of this run wrote anything.
  if (!iFile.HasCurrent() || !iFile.leftover.empty() || !iFile.conflict.empty()) return false;
  // A check's record is proof enough and saves reading the file; the bytes are read and examined
  // just for files without one.
  if (iFile.recorded) return true;
  std::string bytes;
  return workflow::ReadRegularFile(workflow::JoinPath(iFile.outputDirectory, iFile.name), bytes).Ok() &&
         workflow::CheckBaselineCandidate(iFile.name, bytes).Ok();
}

// Lists the variant baselines that hold their generic baseline's bytes and so change no check,
// but for those listed as stale; none is deleted, since a current file's variant is its
// baseline. How many there are.
long ListRedundantVariants(const RunPlan& iPlan)
{
  long listed = 0;
  for (const workflow::RedundantVariant& variant : workflow::RedundantVariants(iPlan.baselineDirectory, iPlan.baselineNames))
  {
    // The binary search needs iPlan.files sorted by name. It gives the first file whose name is
    // not less than the variant's, which may be another file or the end, so both are tested before
    // the entry is used.
    const auto file = std::lower_bound(iPlan.files.begin(), iPlan.files.end(), variant.name,
                                       [](const PlannedFile& iFile, const std::string& iName) { return iFile.name < iName; });
    // A variant without a current file, or with just a leftover one, has had its line from Prune's
    // own loop and would be listed twice.
    if (file != iPlan.files.end() && file->name == variant.name && (!file->HasCurrent() || !file->leftover.empty())) continue;
    ++listed;
    std::cout << "redundant " << EscapeForDisplay(variant.name) << ": holds the bytes of " << EscapeForDisplay(variant.generic)
              << ", so it changes no check and can be deleted\n";
  }
  return listed;
}

// Plans the run, refuses --delete where the plan cannot show what is stale, then goes through the
// baselines and at last the redundant variants. Both refusals come before the loop, so a refused
// call has deleted nothing. Without iDelete the same loop only lists.
int Prune(const RunSettings& iSettings, bool iDelete)
{
  // Pruning compares nothing, so it needs neither a variant nor the rules file.
  const KnownRun known = KnownDirectories(iSettings);
  RunPlan plan;
  const std::string error = PlanRun(known.outputDirectories, known.baselineDirectory, plan);
  if (!error.empty())
  {
    Complain("prune", error);
    return kExitTrouble;
  }
  // Listing is still allowed after a partial run; the loop then names such baselines as not in
  // this run, without calling them stale.
  if (iDelete && !plan.whole)
  {
    Complain("prune", "a partial run: " + plan.partial +
                        "; a test that did not run may still check its baseline, so nothing is deleted (run the whole suite, "
                        "or judge every shard's output directory at once)");
    return kExitTrouble;
  }
  // Guards against an empty or wrong output directory: with no current file every baseline would
  // look stale. One current stats file is enough to pass.
  if (iDelete && std::none_of(plan.files.begin(), plan.files.end(), IsCurrentStatsFile))
  {
    Complain("prune", "the output directories hold no current stats file (have the tests run?); --delete would remove every "
                      "baseline, so nothing is deleted");
    return kExitTrouble;
  }
  long stale = 0, kept = 0, failures = 0, notInRun = 0;
  for (const PlannedFile& file : plan.files)
  {
    // Passes over files that have no baseline, and baselines with a current file of this run. A
    // leftover current file does not protect its baseline, since no test of this run wrote it.
    if (!file.baseline || (file.HasCurrent() && file.leftover.empty())) continue;
    if (!plan.whole)
    {
      ++notInRun;
      std::cout << "not in this run " << EscapeForDisplay(file.name) << '\n';
      continue;
    }
    const std::string path = workflow::JoinPath(known.baselineDirectory, file.name);
    CheckedFile checked;
    // Read even when nothing is to be deleted, so that the plain list tells the same files apart
    // as --delete would: those that could go and those that are kept. checked is also what
    // DeleteIfUnchanged compares with later.
    const workflow::Outcome read = ReadChecked(path, checked);
    if (!read.Ok())
    {
      ++kept;
      // The first report line is the most telling reason when there is one; an outcome without
      // report lines gives its one sentence instead.
      const std::string why = read.reportLines.empty() ? read.Sentence() : read.reportLines.front();
      std::cout << "kept      " << EscapeForDisplay(file.name) << ": not a complete stats file: " << EscapeForDisplay(why) << '\n';
      continue;
    }
    // Counted before the deletion is tried, so it includes the ones that fail; the closing line
    // subtracts them. With 5 stale baselines and 1 failure it says 4 deleted.
    ++stale;
    if (!iDelete)
    {
      std::cout << "stale     " << EscapeForDisplay(file.name) << '\n';
      continue;
    }
    const std::string notDeleted = DeleteIfUnchanged(path, checked);
    if (notDeleted.empty())
      std::cout << "deleted   " << EscapeForDisplay(file.name) << '\n';
    else
    {
      // A failure does not stop the loop: the remaining baselines are still tried, and the exit
      // status tells of it at the end.
      ++failures;
      Complain("prune", "cannot delete " + path + ": " + notDeleted);
    }
  }
  const long redundant = ListRedundantVariants(plan);
  std::cout << "kexstats prune: " << stale - failures << (iDelete ? " stale baseline(s) deleted" : " stale baseline(s)") << ", "
            << kept << " other file(s) kept" << (iDelete || stale == 0 ? "" : " (--delete deletes them)");
  if (redundant > 0) std::cout << ", " << redundant << " redundant variant(s)";
  if (!plan.whole) std::cout << ", " << notInRun << " not in this run (" << EscapeForDisplay(plan.partial) << ")";
  std::cout << '\n';
  // Kept files and redundant variants are not failures, and neither is finding stale baselines: a
  // plain listing that gets this far succeeds.
  if (iDelete && failures > 0) return kExitTrouble;
  return kExitSuccess;
}
} // namespace

void DefineStatus(CLI::App& ioTool, CommandRun& oRun)
{
  const auto settings = std::make_shared<StatusSettings>();
  // Held apart from the settings and captured by the lambda beside them: both must outlive this
  // function, because the command runs later. Status takes no arguments, so any word collected
  // here is a usage error.
  const auto arguments = std::make_shared<Words>();
  CLI::App& command = AddCommand(ioTool, "status", kStatusHelp, *arguments);
  AddRunOptions(command, settings->run);
  AddFlag(command, "--json", settings->json, "print the run as JSON instead of lines");
  AddText(command, "--junit", settings->junit, "FILE", "also write a JUnit XML report to FILE (one test case per file)");
  AddFlag(command, "--fail-on-stale", settings->staleFails, "count stale baselines as failures");
  WhenGiven(command, oRun, [settings, arguments] {
    RequireArguments(*arguments, 0, "");
    return Status(*settings);
  });
}

void DefinePrune(CLI::App& ioTool, CommandRun& oRun)
{
  struct Settings
  {
    RunSettings run;
    bool remove = false;
    Words arguments;
  };
  const auto settings = std::make_shared<Settings>();
  CLI::App& command = AddCommand(ioTool, "prune", kPruneHelp, settings->arguments);
  AddFlag(command, "--delete", settings->remove, "delete the stale baselines");
  // Takes just the directory options and not all the run options, as pruning compares no values
  // and a variant or a rule would have no effect.
  AddDirectoryOptions(command, settings->run);
  WhenGiven(command, oRun, [settings] {
    RequireArguments(settings->arguments, 0, "");
    return Prune(settings->run, settings->remove);
  });
}
} // namespace kexstats_tool
