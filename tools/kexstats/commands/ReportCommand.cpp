// The report command: looks at the whole run as status does and writes it as one HTML page.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeTextEscape.h"
#include "ReportPage.h"
#include "RunOptions.h"
#include "RunStatus.h"
#include "StatusReports.h"

#include <iostream>
#include <sstream>

namespace kexstats_tool
{
namespace
{
using KEXStatsTreeTextEscape::EscapeForDisplay;

const char* const kReportHelp =
  "usage: kexstats report --html FILE [--title TEXT] [options]\n"
  "\n"
  "Looks at the whole run as kexstats status does and writes it to FILE as one HTML page that\n"
  "needs nothing else (style and script inline, nothing fetched): the counts, the directories\n"
  "and the time; a table of the stats files, filtered by status and by name as one types; for\n"
  "each differing file its differences and both trees side by side, the changed items\n"
  "highlighted; a new file's tree; an unreadable file's report lines. Every content shows as\n"
  "escaped text.\n"
  "\n"
  "  --html FILE         the page to write (replaced whole, or left as it was on failure)\n"
  "  --title TEXT        the page's heading (default: kexstats report)\n"
  "  --output-dir DIR    the current stats files (default: $ZUL_PQS_OUT)\n"
  "  --baseline-dir DIR  the baselines (default: $KEXStatsTree_InputPath, else $ZUL_PQS_IN)\n"
  "  -j N, --jobs N      check N files at a time (default: the number of cores)\n"
  "  --max N             keep at most N differences per file (default 100)\n"
  "\n"
  "Exit status: 0 when the page is written (kexstats status gives the run's verdict), 2 when a\n"
  "directory cannot be listed, the page cannot be written, or for a usage error.\n";
} // namespace

int RunReport(const Words& iArguments)
{
  std::vector<KnownOption> known = RunDirectoryOptions();
  known.insert(known.end(), {{"--html", true}, {"--title", true}});
  const ParsedArguments parsed = ParseArguments(iArguments, known);
  if (parsed.help)
  {
    std::cout << kReportHelp;
    return kExitSuccess;
  }
  if (!parsed.Has("--html")) throw UsageError("--html FILE is required");
  const StatusOptions options = RunOptionsFrom(parsed);
  ReportOptions page;
  if (parsed.Has("--title")) page.title = LastValue(parsed, "--title");

  RunSummary run;
  std::ostringstream files;
  bool first = true;
  const std::string error = WalkRun(options, run, [&](const FileStatus& iFile) {
    WritePageFile(iFile, page, first, files);
    first = false;
  });
  if (!error.empty())
  {
    Complain("report", error);
    return kExitTrouble;
  }
  std::ostringstream html;
  WriteReportPage(run, page, files.str(), html);
  const std::string path = LastValue(parsed, "--html");
  const std::string writeError = WriteReportFile(path, html.str());
  if (!writeError.empty())
  {
    Complain("report", "cannot write " + path + ": " + writeError);
    return kExitTrouble;
  }
  std::cout << "kexstats report: " << run.Files() << " file(s) (" << StateCounts(run) << ") written to "
            << EscapeForDisplay(path) << '\n';
  return kExitSuccess;
}
} // namespace kexstats_tool
