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
#include <memory>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kStatusHelp = {
  "every stats file of the run against its baseline", "[options]",
  "Checks every stats file of the output directory against its baseline and prints one line\n"
  "per file, then the counts:\n"
  "  match       both read and the check passes\n"
  "  differ      the check fails (with the number of differences of each kind), or the\n"
  "              baseline is not in the library's own form\n"
  "  new         there is no baseline\n"
  "  stale       a baseline with no current file (a warning; see --fail-on-stale, kexstats prune)\n"
  "  unreadable  one of the two does not read as a stats file (with the reason)\n"
  "The check is a test's: every difference in the whole tree fails, but for what the rules\n"
  "file of the baseline directory (kexstats.toml) lets through; each difference let through\n"
  "is listed below its file with the rule that did, and a note says when the library's check\n"
  "alone would have decided otherwise. With a variant (--variant, KEXSTATS_VARIANT) a file is\n"
  "compared with its variant's baseline where there is one. A file that reads but is not in\n"
  "the library's own form (cut short, CRLF line ends, edited by hand) gets a warning line.\n"
  "Hidden files (a leading '.') and kexstats.toml are not looked at.\n",
  "Exit status: 0 when every file matches and none is new or unreadable, 1 for a difference\n"
  "or a new file (or a stale one with --fail-on-stale), 2 for an unreadable file, a directory\n"
  "that cannot be listed, a report that cannot be written or a usage error.\n"};

const CommandHelp kPruneHelp = {
  "list (or delete) baselines that no test writes any more", "[--delete] [--output-dir DIR] [--baseline-dir DIR]",
  "Lists the stale baselines: files of the baseline directory with no current file of the\n"
  "same name in the output directory. With --delete they are deleted. A file that does not\n"
  "read as a stats file is never deleted; it is listed as kept. --delete refuses to run when\n"
  "the output directory holds no file at all (the tests have not run). Directories as for\n"
  "kexstats status.\n",
  "Exit status: 0 when done, 2 when a directory cannot be listed, a file cannot be deleted,\n"
  "or for a usage error.\n"};

int ExitStatusOf(const RunSummary& iRun, bool iStaleFails)
{
  if (iRun.Count(FileState::Unreadable) > 0) return kExitTrouble;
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

int Status(const StatusSettings& iSettings)
{
  const StatusOptions options = StatusOptionsOf(iSettings.run);
  const bool staleFails = iSettings.staleFails;
  const bool json = iSettings.json;
  const bool junit = !iSettings.junit.empty();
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
    const std::string junitError = WriteReportFile(iSettings.junit, JunitDocument(run, junitCases, staleFails));
    if (!junitError.empty())
    {
      Complain("status", "cannot write the JUnit report: " + junitError);
      return kExitTrouble;
    }
  }
  return ExitStatusOf(run, staleFails);
}

int Prune(const RunSettings& iSettings, bool iDelete)
{
  // Pruning compares nothing, so it needs neither a variant nor the rules file.
  const workflow::Directories known = KnownDirectories(iSettings);
  StatusOptions options;
  options.outputDirectory = known.output.path;
  options.baselineDirectory = known.baseline.path;
  std::vector<std::string> currentNames, baselineNames;
  std::string error;
  if (!ListStatsFileNames(options.outputDirectory, currentNames, error) ||
      !ListStatsFileNames(options.baselineDirectory, baselineNames, error))
  {
    Complain("prune", error);
    return kExitTrouble;
  }
  DropVariantsOf(currentNames, baselineNames);
  const bool remove = iDelete;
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
} // namespace

void DefineStatus(CLI::App& ioTool, CommandRun& oRun)
{
  const auto settings = std::make_shared<StatusSettings>();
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
  AddDirectoryOptions(command, settings->run);
  WhenGiven(command, oRun, [settings] {
    RequireArguments(settings->arguments, 0, "");
    return Prune(settings->run, settings->remove);
  });
}
} // namespace kexstats_tool
