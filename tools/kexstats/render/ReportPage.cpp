// The HTML report page: the summary as static markup, the run's files and trees as JSON data
// in the page, which the inline script renders on demand.
#include "ReportPage.h"

#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreeStatsFile.h"
#include "Outline.h"
#include "ReportAssets.h"
#include "StatusReports.h"
#include "KEXStatsTreeTextEscape.h"

#include "KEXStatsTreeWalk.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include <zlib.h>

namespace kexstats_tool
{
namespace
{
using kexstats::DiffResult;
using kexstats::DiffSide;
using kexstats::Difference;
using kexstats::DifferenceKind;
using kexstats::KindName;
using kexstats::LabelledPath;
using kexstats::kDifferenceKindCount;
using KEXStatsTreeTextEscape::EscapeForDisplay;
using KEXStatsTreeTextEscape::JsonString;
using KEXStatsTreeTextEscape::MarkupText;
using KEXStatsTreeTextEscape::NumberTextForDisplay;
using KEXStatsTreeTextEscape::RootOrTypeName;
using KEXStatsTreeItemAccess::ChildCount;
using KEXStatsTreeItemAccess::ContentOf;
using KEXStatsTreeItemAccess::CountItems;
using KEXStatsTreeItemAccess::ItemChildren;
using KEXStatsTreeItemAccess::TypeNameOf;
} // namespace

namespace
{
// Siblings kept on each side of an item on the way to a difference in a tree too big to keep
// whole: as many as the page shows before it folds a stretch of unchanged items.
const int kContext = 4;

// A JSON string literal of display text (printable ASCII) that is safe inside a <script>
// element: <, > and & are written as \u escapes, so no "</script" or "<!--" can appear in the
// data.
std::string PageDisplayString(const std::string& iDisplay)
{
  std::string safe;
  for (char c : JsonString(iDisplay))
  {
    switch (c)
    {
    case '<': safe += "\\u003C"; break;
    case '>': safe += "\\u003E"; break;
    case '&': safe += "\\u0026"; break;
    default: safe += c;
    }
  }
  return safe;
}

// Raw bytes from a file or a path, escaped for display first.
std::string PageString(const std::string& iRaw)
{
  return PageDisplayString(EscapeForDisplay(iRaw));
}

std::string PageDisplayStrings(const std::vector<std::string>& iDisplay)
{
  std::string json = "[";
  for (const std::string& text : iDisplay) json += (json.size() > 1 ? "," : "") + PageDisplayString(text);
  return json + "]";
}

std::string PageStrings(const std::vector<std::string>& iRaw)
{
  std::string json = "[";
  for (const std::string& text : iRaw) json += (json.size() > 1 ? "," : "") + PageString(text);
  return json + "]";
}

// Paths on one side that the page must show: those of the kept differences and their
// ancestors ("/" included).
std::set<std::string> PathsToShow(const DiffResult& iDiff, DiffSide Difference::*iSide)
{
  std::set<std::string> paths;
  for (const Difference& difference : iDiff.differences)
  {
    const DiffSide& side = difference.*iSide;
    if (!side.present) continue;
    for (std::size_t slash = side.path.find('/', 1); slash != std::string::npos; slash = side.path.find('/', slash + 1))
      paths.insert(side.path.substr(0, slash));
    paths.insert(side.path);
  }
  if (!paths.empty()) paths.insert("/");
  return paths;
}

// The tree as nested arrays, [type, value] or [type, value, [children]], in which a number
// stands for that many children of the list that are not in the page.
class TreeEncoder
{
public:
  TreeEncoder(const ReportOptions& iOptions, const std::set<std::string>& iShown, bool iWhole)
    : mOptions(iOptions), mShown(iShown), mWhole(iWhole)
  {
  }

  std::string Encode(KEXStatsTreeDataItem& iRoot)
  {
    KEXStatsTreeWalk::Walk(iRoot, ItemChildren(), *this);
    return std::move(mJson);
  }

  // The walk's steps. A child that is not wanted only adds to the count of skipped children,
  // which stand as one number where the next wanted sibling, or the end of the list, comes.
  KEXStatsTreeWalk::Next Enter(KEXStatsTreeDataItem& iItem, const KEXStatsTreeWalk::Place& iPlace)
  {
    if (iPlace.Depth() > 0)
    {
      if (!Wanted(iPlace))
      {
        ++mSkipped;
        return KEXStatsTreeWalk::Next::PastChildren;
      }
      FlushSkipped();
      StartEntry();
    }
    const std::string type = TypeNameOf(iItem);
    const std::string content = ContentOf(iItem);
    mJson += "[" + PageString(RootOrTypeName(type)) + "," +
             (type == "d" ? PageDisplayString(NumberTextForDisplay(content)) : PageString(content));
    if (ChildCount(iItem) > 0)
    {
      mJson += ",[";
      mListStart = true;
    }
    return KEXStatsTreeWalk::Next::IntoChildren;
  }

  bool Leave(KEXStatsTreeDataItem& iItem, const KEXStatsTreeWalk::Place&)
  {
    if (ChildCount(iItem) == 0)
    {
      mJson += "]";
      return true;
    }
    FlushSkipped();
    mJson += "]]";
    mListStart = false;
    return true;
  }

private:
  // Every item of a small tree; of a bigger one, the items on the way to a difference and, as
  // their context, the siblings up to kContext places before and after each of them.
  bool Wanted(const KEXStatsTreeWalk::Place& iPlace) const
  {
    if (iPlace.Depth() >= mOptions.treeDepthLimit) return false;
    if (mWhole) return true;
    std::vector<int> near = iPlace.path;
    for (int offset = -kContext; offset <= kContext; ++offset)
    {
      near.back() = iPlace.Position() + offset;
      if (near.back() >= 1 && mShown.count(FullPath(near)) != 0) return true;
    }
    return false;
  }

  // Only the innermost list being written can have skipped children waiting: they are
  // written before anything enters or leaves that list.
  void FlushSkipped()
  {
    if (mSkipped == 0) return;
    StartEntry();
    mJson += std::to_string(mSkipped);
    mSkipped = 0;
  }

  // The separator before an entry of the innermost list, unless it is the list's first.
  void StartEntry()
  {
    if (!mListStart) mJson += ",";
    mListStart = false;
  }

  const ReportOptions& mOptions;
  const std::set<std::string>& mShown;
  const bool mWhole;
  std::string mJson;
  long mSkipped = 0;
  bool mListStart = false; // nothing is written yet in the innermost list
};

std::string PageTree(KEXStatsTreeDataItem& iRoot, const std::set<std::string>& iShown, const ReportOptions& iOptions)
{
  const bool whole = CountItems(iRoot, iOptions.treeItemLimit) <= iOptions.treeItemLimit;
  return TreeEncoder(iOptions, iShown, whole).Encode(iRoot);
}

// iBytes compressed with raw deflate, which the page's script unpacks with the browser's own
// DecompressionStream("deflate-raw"). Empty when zlib fails, which it does only without memory.
std::string Deflated(const std::string& iBytes)
{
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  std::string packed(deflateBound(&stream, static_cast<uLong>(iBytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(iBytes.data()));
  stream.avail_in = static_cast<uInt>(iBytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(&packed[0]);
  stream.avail_out = static_cast<uInt>(packed.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  packed.resize(done ? stream.total_out : 0);
  deflateEnd(&stream);
  return packed;
}

std::string Base64(const std::string& iBytes)
{
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((iBytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < iBytes.size(); at += 3)
  {
    const std::size_t left = std::min<std::size_t>(3, iBytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t byte = 0; byte < 3; ++byte)
      group = group << 8 | (byte < left ? static_cast<unsigned char>(iBytes[at + byte]) : 0u);
    for (std::size_t digit = 0; digit < 4; ++digit)
      text += digit <= left ? kDigits[(group >> (18 - 6 * digit)) & 63] : '=';
  }
  return text;
}

std::string PageSide(const DiffSide& iSide)
{
  if (!iSide.present) return "null,null,null";
  const std::string value = iSide.type == "d" ? PageDisplayString(NumberTextForDisplay(iSide.value)) : PageString(iSide.value);
  return PageString(iSide.path) + "," + PageString(RootOrTypeName(iSide.type)) + "," + value;
}

// One difference as [labelled path, kind, current path, type, value, baseline path, type,
// value, absolute delta, relative delta, library view, allowance, items below, the rule that
// let it through or null]. Types as people name them, numbers in their shortest text.
std::string PageDifference(const Difference& iDifference)
{
  const bool number = iDifference.kind == DifferenceKind::Number;
  return "[" + PageDisplayString(LabelledPath(iDifference)) + "," +
         std::to_string(static_cast<int>(iDifference.kind)) + "," + PageSide(iDifference.current) + "," +
         PageSide(iDifference.baseline) + "," + (number ? JsonNumber(iDifference.absoluteDelta) : "null") + "," +
         (number ? JsonNumber(iDifference.relativeDelta) : "null") + "," +
         std::to_string(static_cast<int>(iDifference.view)) + "," +
         std::to_string(static_cast<int>(iDifference.allowedBy)) + "," + std::to_string(iDifference.itemsBelow) + "," +
         (iDifference.allowedBy == kexstats::Allowance::Rule ? PageString(iDifference.rule) : std::string("null")) + "]";
}

// Counts by decade of relative size, as an array.
std::string PageDecades(const long (&iByDecade)[kexstats::kDecadeCount])
{
  std::string json = "[";
  for (int decade = 0; decade < kexstats::kDecadeCount; ++decade) json += (decade ? "," : "") + std::to_string(iByDecade[decade]);
  return json + "]";
}

// A file's differences: {"found", "counted", "notChecked", "allowed", "d" its number
// differences by decade when it has any, "kept" the differences kept (see PageDifference)}.
std::string PageDifferences(const DiffResult& iDiff)
{
  std::string json = "{\"found\":" + std::to_string(iDiff.found) + ",\"counted\":" + std::to_string(iDiff.Total()) +
                     ",\"notChecked\":" + std::to_string(iDiff.notCheckedByLibrary) +
                     ",\"allowed\":" + std::to_string(iDiff.allowed);
  if (iDiff.numbers.Count() > 0) json += ",\"d\":" + PageDecades(iDiff.numbers.byDecade);
  json += ",\"kept\":[";
  for (std::size_t index = 0; index < iDiff.differences.size(); ++index)
    json += (index ? ",\n" : "\n") + PageDifference(iDiff.differences[index]);
  return json + "]}";
}

bool HasTrees(const FileStatus& iFile)
{
  return iFile.state == FileState::Differ || iFile.state == FileState::New ||
         (iFile.state == FileState::Match && iFile.diff.found > 0);
}

template <typename Enum, typename Name>
std::string NameList(int iCount, Name iName)
{
  std::vector<std::string> names;
  for (int index = 0; index < iCount; ++index) names.push_back(iName(static_cast<Enum>(index)));
  return PageDisplayStrings(names);
}

// The run's number differences: {"d": by decade, "files": how many files have any, "labels": the
// labels with the largest, each [label, file, labelled path, relative and absolute size,
// current value, baseline value], the values in their shortest text}.
std::string PageRunNumbers(const RunNumbers& iNumbers)
{
  std::string json = "{\"d\":" + PageDecades(iNumbers.byDecade) + ",\"files\":" + std::to_string(iNumbers.files) + ",\"labels\":[";
  for (std::size_t at = 0; at < iNumbers.largestByLabel.size(); ++at)
  {
    const Difference& largest = iNumbers.largestByLabel[at].largest;
    json += std::string(at ? "," : "") + "[" + PageString(largest.label) + "," + PageString(iNumbers.largestByLabel[at].file) + "," +
            PageDisplayString(LabelledPath(largest)) + "," + JsonNumber(largest.relativeDelta) + "," +
            JsonNumber(largest.absoluteDelta) + "," + PageDisplayString(NumberTextForDisplay(largest.current.value)) + "," +
            PageDisplayString(NumberTextForDisplay(largest.baseline.value)) + "]";
  }
  return json + "]}";
}

std::string DecadeRanges()
{
  std::vector<std::string> ranges;
  for (int decade = 0; decade < kexstats::kDecadeCount; ++decade) ranges.push_back(kexstats::DecadeRange(decade));
  return PageDisplayStrings(ranges);
}

// {"<file index>": {"v": [[commit, time], ...], "p": {"<baseline path>": [[version, value's
// text], ...]}}}; a value's text is the shortest that reads back to it, so the page reads the
// number from it.
std::string PageHistoryData(const PageHistories& iHistories)
{
  std::string json = "{";
  for (std::size_t at = 0; at < iHistories.files.size(); ++at)
  {
    const FileCharts& charts = iHistories.charts[at];
    if (charts.points.empty()) continue;
    json += (json.size() > 1 ? ",\n\"" : "\n\"") + std::to_string(iHistories.files[at]) + "\":{\"v\":[";
    for (std::size_t version = 0; version < charts.versions.size(); ++version)
      json += std::string(version ? "," : "") + "[" + PageString(charts.versions[version].first) + "," +
              PageString(UtcTime(charts.versions[version].second)) + "]";
    json += "],\"p\":{";
    bool firstPath = true;
    for (const auto& path : charts.points)
    {
      json += (firstPath ? "" : ",") + PageString(path.first) + ":[";
      firstPath = false;
      for (std::size_t point = 0; point < path.second.size(); ++point)
        json += std::string(point ? "," : "") + "[" + std::to_string(path.second[point].first) + "," +
                PageDisplayString(KEXStatsTreeTextEscape::NumberForDisplay(path.second[point].second)) + "]";
      json += "]";
    }
    json += "}}";
  }
  return json + "}";
}

// The page's one class for a state, which the style sheet colours: "state-" and the state's
// name, a '-' for each space ("state-not-in-this-run").
std::string StateClass(FileState iState)
{
  std::string name = std::string("state-") + FileStateName(iState);
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

void WritePageData(const RunSummary& iRun, const std::string& iFiles, const PageHistories& iHistories, std::ostream& ioOut)
{
  ioOut << "{\"states\":" << NameList<FileState>(kFileStateCount, FileStateName)
        << ",\"classes\":" << NameList<FileState>(kFileStateCount, StateClass)
        << ",\"kinds\":" << NameList<DifferenceKind>(kDifferenceKindCount, KindName) << ",\"decades\":" << DecadeRanges()
        << ",\"numbers\":" << PageRunNumbers(iRun.numbers) << ",\"histories\":" << PageHistoryData(iHistories)
        << ",\"files\":[" << iFiles << "]}";
}

void WriteSummary(const RunSummary& iRun, std::ostream& ioOut)
{
  ioOut << "<table id=\"counts\"><tr>";
  for (int state = 0; state < kFileStateCount; ++state)
    ioOut << "<th>" << FileStateName(static_cast<FileState>(state)) << "</th>";
  ioOut << "<th>files</th></tr>\n<tr>";
  for (int state = 0; state < kFileStateCount; ++state)
    ioOut << "<td class=\"" << StateClass(static_cast<FileState>(state)) << "\" data-state=\"" << state << "\">"
          << iRun.counts[state] << "</td>";
  ioOut << "<td>" << iRun.Files() << "</td></tr></table>\n"
        << "<dl id=\"run\"><dt>output directory</dt><dd id=\"output-dir\">" << MarkupText(JoinedOutputDirectories(iRun))
        << "</dd><dt>baseline directory</dt><dd id=\"baseline-dir\">" << MarkupText(iRun.baselineDirectory)
        << "</dd><dt>run looked at</dt><dd id=\"run-time\">" << MarkupText(iRun.time) << "</dd>"
        << (iRun.whole ? "" : "<dt>partial run</dt><dd id=\"partial\">" + MarkupText(iRun.partial) + "</dd>") << "</dl>\n";
}
} // namespace

ChartRequest ChartRequestOf(const FileStatus& iFile)
{
  ChartRequest request;
  if (iFile.baselinePath.empty() || (iFile.state != FileState::Differ && iFile.state != FileState::Match)) return request;
  request.baselinePath = iFile.baselinePath;
  for (const Difference& difference : iFile.diff.differences)
    if (difference.kind == DifferenceKind::Number && difference.baseline.present) request.itemPaths.push_back(difference.baseline.path);
  return request;
}

// One file: {"n": name, "s": state, then only what it has: "r" reason, "c" and "b" paths,
// "v" the variant compared with, "w" warnings, "o" what the library's check alone would have
// said, "p" report lines, "x" differences, "z" its trees (see PageTrees)}.
void WritePageFile(const FileStatus& iFile, bool iFirst, std::ostream& ioOut)
{
  ioOut << (iFirst ? "\n" : ",\n") << "{\"n\":" << PageString(iFile.name) << ",\"s\":" << static_cast<int>(iFile.state);
  if (!iFile.reason.empty()) ioOut << ",\"r\":" << PageString(iFile.reason);
  // A plain match, and a file that is no stats file, have nothing more to show.
  const bool plain = (iFile.state == FileState::Match && !HasTrees(iFile)) || iFile.state == FileState::Ignored;
  if (plain && iFile.warnings.empty())
  {
    ioOut << "}";
    return;
  }
  if (!iFile.currentPath.empty()) ioOut << ",\"c\":" << PageString(iFile.currentPath);
  if (!iFile.baselinePath.empty()) ioOut << ",\"b\":" << PageString(iFile.baselinePath);
  if (!iFile.baselineVariant.empty()) ioOut << ",\"v\":" << PageString(iFile.baselineVariant);
  if (!iFile.warnings.empty()) ioOut << ",\"w\":" << PageStrings(iFile.warnings);
  if (!iFile.note.empty()) ioOut << ",\"o\":" << PageString(iFile.note);
  if (!iFile.report.empty()) ioOut << ",\"p\":" << PageStrings(iFile.report);
  if (iFile.state == FileState::Differ || iFile.state == FileState::Match) ioOut << ",\"x\":" << PageDifferences(iFile.diff);
  if (HasTrees(iFile) && !iFile.extra.empty()) ioOut << ",\"z\":\"" << iFile.extra << "\"";
  ioOut << "}";
}

std::string PageTrees(const kexstats::workflow::PairCheck& iCheck, const FileStatus& iFile, const ReportOptions& iOptions)
{
  if (!HasTrees(iFile) || !iCheck.current.tree) return std::string();
  std::string trees = "[" + PageTree(*iCheck.current.tree, PathsToShow(iFile.diff, &Difference::current), iOptions) + ",";
  KEXStatsTreeDataTree* const baseline = iCheck.BaselineTree();
  trees += iFile.state == FileState::New || !baseline
             ? std::string("null")
             : PageTree(*baseline, PathsToShow(iFile.diff, &Difference::baseline), iOptions);
  return Base64(Deflated(trees + "]"));
}

void WriteReportPage(const RunSummary& iRun, const ReportOptions& iOptions, const std::string& iFiles,
                     const PageHistories& iHistories, std::ostream& ioOut)
{
  const std::string title = MarkupText(iOptions.title);
  ioOut << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "script-src 'unsafe-inline'\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << title << "</title>\n<style>" << kReportStyle << "</style></head>\n<body>\n<h1>" << title
        << "</h1>\n";
  WriteSummary(iRun, ioOut);
  ioOut << "<div id=\"numbers\"></div>\n<div id=\"filters\"></div>\n<table id=\"files\"><thead><tr><th>status</th><th>stats file</th><th>reason</th>"
           "</tr></thead><tbody></tbody></table>\n<div id=\"more-files\"></div>\n"
        << "<noscript>The table of files needs JavaScript; kexstats status --json gives the same data.</noscript>\n"
        << "<script type=\"application/json\" id=\"run-data\">";
  WritePageData(iRun, iFiles, iHistories, ioOut);
  ioOut << "</script>\n<script>" << kReportScript << "</script>\n</body></html>\n";
}
} // namespace kexstats_tool
