// The commands about a whole run: status (every stats file against its baseline) and prune
// (baselines that no test writes any more).
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeTextEscape.h"
#include "RunOptions.h"
#include "RunStatus.h"
#include "StatusReports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const char* const kStatusHelp =
  "usage: kexstats status [options]\n"
  "\n"
  "Checks every stats file of the output directory against its baseline and prints one line\n"
  "per file, then the counts:\n"
  "  match       both read and the library's check passes\n"
  "  differ      the library's check fails (with the number of differences of each kind)\n"
  "  new         there is no baseline\n"
  "  stale       a baseline with no current file (a warning; see --fail-on-stale, kexstats prune)\n"
  "  unreadable  one of the two does not read as a stats file (with the reason)\n"
  "A file that reads but is not in the library's own form (cut short, CRLF line ends, edited\n"
  "by hand) gets a warning line. Hidden files (a leading '.') are not looked at.\n"
  "\n"
  "  --output-dir DIR    the current stats files (default: $ZUL_PQS_OUT)\n"
  "  --baseline-dir DIR  the baselines (default: $KEXStatsTree_InputPath, else $ZUL_PQS_IN)\n"
  "  -j N, --jobs N      check N files at a time, each in a process of its own (default: the\n"
  "                      number of cores); the output is the same for every N\n"
  "  --max N             keep at most N differences per file (default 100)\n"
  "  --json              print the run as JSON instead of lines\n"
  "  --junit FILE        also write a JUnit XML report to FILE (one test case per file)\n"
  "  --fail-on-stale     count stale baselines as failures\n"
  "\n"
  "Exit status: 0 when every file matches and none is new or unreadable, 1 for a difference\n"
  "or a new file (or a stale one with --fail-on-stale), 2 for an unreadable file, a directory\n"
  "that cannot be listed, a report that cannot be written or a usage error.\n";

const char* const kPruneHelp =
  "usage: kexstats prune [--delete] [--output-dir DIR] [--baseline-dir DIR]\n"
  "\n"
  "Lists the stale baselines: files of the baseline directory with no current file of the\n"
  "same name in the output directory. With --delete they are deleted. A file that does not\n"
  "read as a stats file is never deleted; it is listed as kept. --delete refuses to run when\n"
  "the output directory holds no file at all (the tests have not run). Directories as for\n"
  "kexstats status.\n"
  "\n"
  "Exit status: 0 when done, 2 when a directory cannot be listed, a file cannot be deleted,\n"
  "or for a usage error.\n";

long DefaultJobs()
{
  return std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
}

int ExitStatusOf(const RunSummary& iRun, bool iStaleFails)
{
  if (iRun.Count(FileState::Unreadable) > 0) return kExitTrouble;
  if (iRun.Count(FileState::Differ) > 0 || iRun.Count(FileState::New) > 0) return kExitDifference;
  if (iStaleFails && iRun.Count(FileState::Stale) > 0) return kExitDifference;
  return kExitSuccess;
}
} // namespace

std::string WriteReportFile(const std::string& iPath, const std::string& iBytes)
{
  const workflow::Outcome written = workflow::ReplaceFile(iPath, iBytes);
  return written.Ok() ? std::string() : written.Sentence();
}

StatusOptions RunOptionsFrom(const ParsedArguments& iParsed)
{
  if (!iParsed.positional.empty()) throw UsageError("unexpected argument '" + iParsed.positional[0] + "'");
  StatusOptions options;
  options.jobs = DefaultJobs();
  for (const char* jobs : {"-j", "--jobs"})
    if (iParsed.Has(jobs)) options.jobs = ParsePositiveCount(jobs, LastValue(iParsed, jobs));
  if (iParsed.Has("--max")) options.maxDifferences = static_cast<std::size_t>(ParsePositiveCount("--max", LastValue(iParsed, "--max")));
  const workflow::Directories directories = workflow::ResolveDirectories(
    {LastValueOr(iParsed, "--output-dir"), "--output-dir", LastValueOr(iParsed, "--baseline-dir"), "--baseline-dir"});
  if (!directories.output.Known() || !directories.baseline.Known())
    throw UsageError(std::string(directories.output.Known() ? "" : "no output directory: set ZUL_PQS_OUT or give --output-dir") +
                     (directories.output.Known() || directories.baseline.Known() ? "" : "\n") +
                     (directories.baseline.Known() ? ""
                                                   : "no baseline directory: set KEXStatsTree_InputPath (or ZUL_PQS_IN) or give "
                                                     "--baseline-dir"));
  options.outputDirectory = directories.output.path;
  options.baselineDirectory = directories.baseline.path;
  return options;
}

const std::vector<KnownOption>& RunDirectoryOptions()
{
  static const std::vector<KnownOption> kOptions = {{"--output-dir", true}, {"--baseline-dir", true}, {"-j", true},
                                                    {"--jobs", true}, {"--max", true}};
  return kOptions;
}

int RunStatusCommand(const Words& iArguments)
{
  std::vector<KnownOption> known = RunDirectoryOptions();
  known.insert(known.end(), {{"--json", false}, {"--junit", true}, {"--fail-on-stale", false}});
  const ParsedArguments parsed = ParseArguments(iArguments, known);
  if (parsed.help)
  {
    std::cout << kStatusHelp;
    return kExitSuccess;
  }
  const StatusOptions options = RunOptionsFrom(parsed);
  const bool staleFails = parsed.Has("--fail-on-stale");
  const bool json = parsed.Has("--json");
  const bool junit = parsed.Has("--junit");
  RunSummary run;
  std::string junitCases;
  bool first = true;
  const std::string error = WalkRun(options, run, [&](const FileStatus& iFile) {
    if (json && first) WriteStatusJsonStart(run, std::cout);
    if (json)
      WriteStatusJsonFile(iFile, first, std::cout);
    else
      PrintStatusLine(iFile, std::cout);
    if (junit) junitCases += JunitCase(iFile, staleFails);
    first = false;
  });
  if (!error.empty())
  {
    Complain("status", error);
    return kExitTrouble;
  }
  if (json && first) WriteStatusJsonStart(run, std::cout);
  if (json)
    WriteStatusJsonEnd(run, std::cout);
  else
    PrintStatusCounts(run, std::cout);
  if (!staleFails && run.Count(FileState::Stale) > 0)
    std::cerr << "kexstats status: warning: " << run.Count(FileState::Stale)
              << " stale baseline(s) with no current file (kexstats prune lists them)\n";
  if (junit)
  {
    const std::string junitError = WriteReportFile(LastValue(parsed, "--junit"), JunitDocument(run, junitCases, staleFails));
    if (!junitError.empty())
    {
      Complain("status", "cannot write the JUnit report: " + junitError);
      return kExitTrouble;
    }
  }
  return ExitStatusOf(run, staleFails);
}

int RunPrune(const Words& iArguments)
{
  const ParsedArguments parsed =
    ParseArguments(iArguments, {{"--output-dir", true}, {"--baseline-dir", true}, {"--delete", false}});
  if (parsed.help)
  {
    std::cout << kPruneHelp;
    return kExitSuccess;
  }
  const StatusOptions options = RunOptionsFrom(parsed);
  std::vector<std::string> currentNames, baselineNames;
  std::string error;
  if (!ListStatsFileNames(options.outputDirectory, currentNames, error) ||
      !ListStatsFileNames(options.baselineDirectory, baselineNames, error))
  {
    Complain("prune", error);
    return kExitTrouble;
  }
  const bool remove = parsed.Has("--delete");
  if (remove && currentNames.empty())
  {
    Complain("prune", "the output directory " + options.outputDirectory +
                        " holds no stats file (have the tests run?); --delete would remove every baseline, so nothing is deleted");
    return kExitTrouble;
  }
  long stale = 0, kept = 0, failures = 0;
  for (const std::string& name : baselineNames)
  {
    if (std::binary_search(currentNames.begin(), currentNames.end(), name)) continue;
    const std::string path = workflow::JoinPath(options.baselineDirectory, name);
    workflow::StatsFile file;
    const workflow::Outcome read = workflow::ReadStatsFile(path, file);
    if (!read.Ok())
    {
      ++kept;
      const std::string why = read.reportLines.empty() ? read.Sentence() : read.reportLines.front();
      std::cout << "kept      " << EscapeForDisplay(name) << ": not a stats file: " << EscapeForDisplay(why) << '\n';
      continue;
    }
    ++stale;
    if (!remove)
      std::cout << "stale     " << EscapeForDisplay(name) << '\n';
    else if (std::remove(path.c_str()) == 0)
      std::cout << "deleted   " << EscapeForDisplay(name) << '\n';
    else
    {
      ++failures;
      Complain("prune", "cannot delete " + path + ": " + std::strerror(errno));
    }
  }
  std::cout << "kexstats prune: " << stale - failures << (remove ? " stale baseline(s) deleted" : " stale baseline(s)") << ", "
            << kept << " other file(s) kept" << (remove || stale == 0 ? "" : " (--delete deletes them)") << '\n';
  if (remove && failures > 0) return kExitTrouble;
  return kExitSuccess;
}
} // namespace kexstats_tool
