// The report command: looks at the whole run as status does and writes it as one HTML page.
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeTextEscape.h"
#include "ReportPage.h"
#include "RunOptions.h"
#include "RunStatus.h"
#include "StatusReports.h"

#include <iostream>
#include <memory>
#include <sstream>

namespace kexstats_tool
{
namespace
{
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kReportHelp = {
  "the whole run as one HTML page (and a JUnit report) to keep", "--html FILE [--junit FILE] [--title TEXT] [options]",
  "Looks at the whole run as kexstats status does and writes it to FILE as one HTML page that\n"
  "needs nothing else (style and script inline, nothing fetched): the counts, the directories\n"
  "and the time; a table of the stats files, filtered by status and by name as one types; for\n"
  "each differing file its differences and both trees side by side, the changed items\n"
  "highlighted; a new file's tree; an unreadable file's report lines. Every content shows as\n"
  "escaped text. --junit FILE also writes the run's JUnit report, as kexstats status does.\n",
  "Exit status: 0 when the page (and the JUnit report) is written (kexstats status gives the run's verdict), 2 when a\n"
  "directory cannot be listed, the page cannot be written, or for a usage error.\n"};

// The versions of a baseline that a history chart shows at most: its last ones.
constexpr std::size_t kChartedVersions = 50;

// run says which files are looked at and how they are judged, page how the HTML shows them.
// arguments exists to catch stray words on the command line: the command takes none and refuses
// any.
struct ReportSettings
{
  RunSettings run;
  std::string html;
  std::string junit;
  ReportOptions page;
  Words arguments;
};

// Collects everything in memory during one walk of the run, then writes the page and after it the
// JUnit report. The page as a whole can be put together only after the walk, because its counts
// are not complete before.
int Report(const ReportSettings& iSettings)
{
  // A missing --html is a usage error and is thrown before any file is checked, so a long run is
  // not spent on a page with nowhere to go.
  if (iSettings.html.empty()) throw UsageError("--html FILE is required");
  StatusOptions options = StatusOptionsOf(iSettings.run);
  // The page's trees are made where the trees are, in the checking processes; its paths stay
  // whole as deep as it shows trees, so that each difference finds its item.
  const ReportOptions page = iSettings.page;
  options.extra = [page](const kexstats::workflow::PairCheck& iCheck, const FileStatus& iFile) {
    return PageTrees(iCheck, iFile, page);
  };
  options.wholePathDepth = page.treeDepthLimit;
  RunSummary run;
  std::ostringstream files;
  JunitCases junitCases;
  std::size_t index = 0;
  PageHistories histories;
  std::vector<ChartRequest> charts;
  // Called once for each file, in the order in which the page shows them. index is the file's
  // place in that order, and the first file, index 0, is marked as such for WritePageFile.
  const std::string error = WalkRun(options, run, [&](const FileStatus& iFile) {
    WritePageFile(iFile, index == 0, files);
    AddJunitCase(iFile, false, junitCases);
    ChartRequest chart = ChartRequestOf(iFile);
    // A file with no item to chart is left out, so the charts are fewer than the files. The two
    // lists grow together: charts[i] belongs to the file whose index is histories.files[i]. If
    // files 1 and 4 have something to chart, histories.files is {1, 4}. Adding to one list without
    // the other would put charts under the wrong files.
    if (!chart.itemPaths.empty())
    {
      histories.files.push_back(index);
      charts.push_back(std::move(chart));
    }
    ++index;
  });
  if (!error.empty())
  {
    Complain("report", error);
    return kExitTrouble;
  }
  // Charts are an extra: a baseline directory without a usable git history costs a warning, and
  // the page is still written.
  const std::string historyError = NumberHistories(options.baselineDirectory, charts, kChartedVersions, histories.charts);
  if (!historyError.empty()) Complain("report", "warning: no history charts: " + historyError);
  std::ostringstream html;
  WriteReportPage(run, iSettings.page, files.str(), histories, html);
  // The page is complete in html before the file is touched, so a failure in the walk above leaves
  // an earlier page as it was.
  const std::string writeError = WriteReportFile(iSettings.html, html.str());
  if (!writeError.empty())
  {
    Complain("report", "cannot write " + iSettings.html + ": " + writeError);
    return kExitTrouble;
  }
  if (!iSettings.junit.empty())
  {
    // Written last, so a failure here exits with trouble although the new page is already in
    // place. The false, here and in AddJunitCase, means that stale baselines do not count as
    // failures; the report has no --fail-on-stale.
    const std::string junitError = WriteReportFile(iSettings.junit, JunitDocument(run, junitCases, false));
    if (!junitError.empty())
    {
      Complain("report", "cannot write " + iSettings.junit + ": " + junitError);
      return kExitTrouble;
    }
  }
  std::cout << "kexstats report: " << run.Files() << " file(s) (" << StateCounts(run) << ") written to "
            << EscapeForDisplay(iSettings.html) << '\n';
  // Success means that the reports were written. Differing or unreadable files do not change it,
  // so a build that needs a verdict must take it from the status command.
  return kExitSuccess;
}
} // namespace

void DefineReport(CLI::App& ioTool, CommandRun& oRun)
{
  const auto settings = std::make_shared<ReportSettings>();
  CLI::App& command = AddCommand(ioTool, "report", kReportHelp, settings->arguments);
  AddText(command, "--html", settings->html, "FILE", "the page to write (replaced whole, or left as it was on failure)");
  AddText(command, "--junit", settings->junit, "FILE", "also write the run's JUnit XML report to FILE");
  AddText(command, "--title", settings->page.title, "TEXT", "the page's heading (default: kexstats report)");
  AddRunOptions(command, settings->run);
  WhenGiven(command, oRun, [settings] {
    RequireArguments(settings->arguments, 0, "");
    return Report(*settings);
  });
}
} // namespace kexstats_tool
