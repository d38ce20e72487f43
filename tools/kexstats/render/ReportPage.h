// The HTML report of a whole run: one self-contained page (style and script inline, nothing
// fetched) with the counts, a filterable table of the stats files, and for each file its
// differences and both trees side by side.
#ifndef KEXSTATS_TOOL_REPORT_PAGE_H
#define KEXSTATS_TOOL_REPORT_PAGE_H

#include "KEXStatsTreePairCheck.h"
#include "RunStatus.h"
#include "ValueHistory.h"

#include <cstddef>
#include <map>
#include <ostream>
#include <string>

namespace kexstats_tool
{
struct ReportOptions
{
  // The page's heading and window title, raw bytes.
  std::string title = "kexstats report";
  // A tree with more items than this is not put in the page whole: only the items on the way
  // to its kept differences are, with a few siblings around each, each list's other items as
  // a count, so the page stays small whatever the files hold.
  std::size_t treeItemLimit = 2000;
  // Items deeper than this are counted, not put in the page, so the page's data stays within
  // the nesting that a browser's parser accepts.
  std::size_t treeDepthLimit = 200;
};

// The trees that the page shows of a differing, a matching-with-differences or a new file,
// made in the checking process from the trees of its check (see PairExtra) and kept in
// FileStatus::extra: [current tree, baseline tree] in the page's form, compressed (raw
// deflate, which the page unpacks when the file is opened) and in base64, so that a run with a
// thousand differing files still makes a page of a few megabytes. "" for any other file.
std::string PageTrees(const kexstats::workflow::PairCheck& iCheck, const FileStatus& iFile, const ReportOptions& iOptions);

// Writes the page's record of one file to ioOut, after a separator unless iFirst; the records
// of a run, in order, make the iFiles of WriteReportPage. Its trees are those of PageTrees.
void WritePageFile(const FileStatus& iFile, bool iFirst, std::ostream& ioOut);

// The numbers of iFile whose history the page charts beside their differences: those of its
// kept number differences, at their baseline paths; none when it has no baseline.
ChartRequest ChartRequestOf(const FileStatus& iFile);

// The histories the page charts: for the file at each index of files (its place in the run),
// its charts.
struct PageHistories
{
  std::vector<std::size_t> files;
  std::vector<FileCharts> charts;
};

// Writes the whole page of the run iRun, whose files' records (see WritePageFile) are iFiles.
// Every byte that comes from a file, a path or the title reaches the page as text, never as
// markup or script.
void WriteReportPage(const RunSummary& iRun, const ReportOptions& iOptions, const std::string& iFiles,
                     const PageHistories& iHistories, std::ostream& ioOut);
} // namespace kexstats_tool

#endif
