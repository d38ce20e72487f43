// The show, check and diff commands of the kexstats tool.
#include "Commands.h"

#include "CommandLine.h"
#include "DiffReport.h"
#include "FileReading.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreeTextEscape.h"
#include "Outline.h"
#include "StatusReports.h"

#include <iostream>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using kexstats::DiffOptions;
using kexstats::DiffResult;
using kexstats::Pairing;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const char* const kShowHelp =
  "usage: kexstats show [--json] FILE\n"
  "\n"
  "Prints the tree of a stats file, one item a line, indented by level:\n"
  "  <path> <type name> <content>\n"
  "The path gives the positions from the root, counted from 1 (/ is the root, /2/1 the first\n"
  "child of its second child). Numbers (d) stand as their exact text; every other content is\n"
  "quoted, with \\\" \\\\ \\n \\t \\r and \\xHH for the other control and non-ASCII bytes.\n"
  "Items deeper than 16 levels are indented as at level 16, and their path keeps its first\n"
  "and last 8 positions around the number left out:\n"
  "  /1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2\n"
  "so that the output grows with the number of items, however deep the tree.\n"
  "\n"
  "  --json   print the tree as JSON: one object per item with path, type, value and\n"
  "           children, paths and indentation as above; a d item's value is a number when\n"
  "           finite (null otherwise) and its exact text is in \"text\"; strings map each\n"
  "           byte to one character (\\u0080 to \\u00FF for bytes from 0x80 up).\n"
  "\n"
  "Exit status: 0 when the file was shown, 2 when it cannot be read, for a usage error or\n"
  "when standard output cannot be written.\n";

const char* const kCheckHelp =
  "usage: kexstats check CURRENT BASELINE\n"
  "\n"
  "Reads both stats files as a test program does and compares the current tree with the\n"
  "baseline with the library's own check. Its report lines (type and child-count\n"
  "mismatches) are printed as the test program would see them, with the bytes of type names\n"
  "and paths escaped as kexstats --help says, then a one-line verdict.\n"
  "KEXStatsTree_ExitOnFirstError is honoured. A difference of strings or numbers fails the\n"
  "check without a report line: use kexstats diff to see every difference. Both naming the\n"
  "same file is refused. A baseline that reads but is not complete (cut short, CRLF line\n"
  "ends, edited by hand) gets a warning on standard error.\n"
  "\n"
  "Exit status: 0 for a match, 1 for a mismatch, 2 when a file cannot be read, for a usage\n"
  "error or when standard output cannot be written.\n";

const char* const kDiffHelp =
  "usage: kexstats diff [options] CURRENT BASELINE\n"
  "\n"
  "Compares the two stats files item by item and prints one line for every difference with\n"
  "its path (see kexstats show) and, in brackets, the nearest label (the string of the closest\n"
  "s item before it or above it): type mismatches, child-count mismatches, string differences,\n"
  "number differences with their absolute and relative difference, and items found on one\n"
  "side only. The children of each pair are aligned on type and content, so that an inserted\n"
  "or removed item shows as one line; where the alignment pairs an item with one at another\n"
  "position, the baseline's path is given too. A list too long or too different to align is\n"
  "paired by position, and the summary says so. Unlike the library's check it also compares\n"
  "the root's content and what lies below s, d and PickedObject items; such lines say that\n"
  "the library's check does not compare them. A summary line with the counts and the pairing\n"
  "used comes last.\n"
  "\n"
  "  --abs-tol X     numbers that differ by at most X match (default 0)\n"
  "  --rel-tol X     numbers that differ by at most X times the larger magnitude match\n"
  "                  (default 0); a pair matches when either tolerance allows it\n"
  "  --ignore PATH   skip the subtree at PATH of the current tree; may be repeated\n"
  "  --positional    pair children by position, as the library's check pairs them\n"
  "  --max N         print at most N difference lines (the summary still counts them all)\n"
  "  --json          print the engine's result as one JSON object instead: counts by kind,\n"
  "                  both verdicts, and each difference with both sides (path, type, value,\n"
  "                  children), its label, whether the library's check looks there, and the\n"
  "                  deltas of numbers\n"
  "\n"
  "Exit status: 0 when no difference is found, 1 when there are differences, 2 when a file\n"
  "cannot be read or for a usage error.\n";

void RequireFileArguments(const ParsedArguments& iParsed, std::size_t iCount, const char* iWhat)
{
  if (iParsed.positional.size() < iCount) throw UsageError(std::string("missing ") + iWhat);
  if (iParsed.positional.size() > iCount) throw UsageError("unexpected argument '" + iParsed.positional[iCount] + "'");
}

std::string IgnoredPath(const std::string& iPath)
{
  std::string normalised;
  if (kexstats::NormalisePath(iPath, normalised)) return normalised;
  if (iPath.empty() || iPath[0] != '/') throw UsageError("--ignore needs a path such as / or /2/1, not '" + iPath + "'");
  throw UsageError("--ignore needs a path of positions from 1 such as /2/1, not '" + iPath + "'");
}

DiffOptions DiffOptionsFrom(const ParsedArguments& iParsed)
{
  DiffOptions options;
  if (iParsed.Has("--abs-tol")) options.absoluteTolerance = ParseNonNegativeNumber("--abs-tol", LastValue(iParsed, "--abs-tol"));
  if (iParsed.Has("--rel-tol")) options.relativeTolerance = ParseNonNegativeNumber("--rel-tol", LastValue(iParsed, "--rel-tol"));
  if (iParsed.Has("--max"))
    options.maxDifferences = static_cast<std::size_t>(ParsePositiveCount("--max", LastValue(iParsed, "--max")));
  if (iParsed.Has("--positional")) options.pairing = Pairing::Positional;
  if (iParsed.Has("--ignore"))
    for (const std::string& path : iParsed.options.at("--ignore")) options.ignoredPaths.insert(IgnoredPath(path));
  return options;
}

void ExplainCheckFailure(const workflow::Outcome& iRead, const workflow::StatsFile& iFile)
{
  std::cerr << "kexstats check: cannot read " << EscapeForDisplay(iFile.path) << " as a stats file\n";
  if (iRead.kind != workflow::OutcomeKind::NotStatsFile) std::cerr << "kexstats check: " << EscapeForDisplay(iRead.Sentence()) << '\n';
  ExplainUnreadable("check", iRead, iFile);
}

// The library's report lines as a test program sees them on its standard output, escaped.
void PrintReportLines(const std::vector<std::string>& iLines)
{
  for (const std::string& line : iLines) std::cout << EscapeForDisplay(line) << '\n';
}

void WarnAboutUnusedIgnores(const DiffOptions& iOptions, const DiffResult& iResult)
{
  for (const std::string& path : iOptions.ignoredPaths)
    if (!iResult.ignoredPathsMet.count(path)) std::cerr << "kexstats diff: warning: --ignore " << path << " matched no item\n";
}
} // namespace

int RunShow(const Words& iArguments)
{
  const ParsedArguments parsed = ParseArguments(iArguments, {{"--json", false}});
  if (parsed.help)
  {
    std::cout << kShowHelp;
    return kExitSuccess;
  }
  RequireFileArguments(parsed, 1, "the stats file to show");
  workflow::StatsFile file;
  if (!ReadOrComplain("show", parsed.positional[0], file)) return kExitTrouble;
  if (parsed.Has("--json"))
    PrintJson(*file.tree, std::cout);
  else
    PrintOutline(*file.tree, std::cout);
  return kExitSuccess;
}

int RunCheck(const Words& iArguments)
{
  const ParsedArguments parsed = ParseArguments(iArguments, {});
  if (parsed.help)
  {
    std::cout << kCheckHelp;
    return kExitSuccess;
  }
  RequireFileArguments(parsed, 2, "the CURRENT and BASELINE stats files");
  const std::string& currentPath = parsed.positional[0];
  const std::string& baselinePath = parsed.positional[1];
  if (RefuseSameFile("check", currentPath, baselinePath)) return kExitTrouble;
  // Read as a test program reads: the library's report lines go to standard output, escaped.
  workflow::StatsFile current, baseline;
  const workflow::Outcome currentRead = workflow::ReadStatsFile(currentPath, current);
  PrintReportLines(currentRead.reportLines);
  const workflow::Outcome baselineRead = workflow::ReadStatsFile(baselinePath, baseline);
  PrintReportLines(baselineRead.reportLines);
  std::cout << std::flush;
  if (!currentRead.Ok()) ExplainCheckFailure(currentRead, current);
  if (!baselineRead.Ok()) ExplainCheckFailure(baselineRead, baseline);
  if (!currentRead.Ok() || !baselineRead.Ok()) return kExitTrouble;
  WarnIfIncomplete("check", baseline);
  const workflow::PairVerdict verdict = workflow::ComparePair(*current.tree, *baseline.tree, DiffOptions());
  PrintReportLines(verdict.libraryLines);
  const bool same = verdict.libraryPassed;
  std::cout << "kexstats check: " << EscapeForDisplay(currentPath) << (same ? " matches " : " does NOT match ")
            << EscapeForDisplay(baselinePath) << (same ? "\n" : " (kexstats diff lists every difference)\n");
  return same ? kExitSuccess : kExitDifference;
}

int RunDiff(const Words& iArguments)
{
  const ParsedArguments parsed =
    ParseArguments(iArguments, {{"--abs-tol", true}, {"--rel-tol", true}, {"--ignore", true}, {"--max", true}, {"--positional", false},
                                {"--json", false}});
  if (parsed.help)
  {
    std::cout << kDiffHelp;
    return kExitSuccess;
  }
  const DiffOptions options = DiffOptionsFrom(parsed);
  RequireFileArguments(parsed, 2, "the CURRENT and BASELINE stats files");
  if (RefuseSameFile("diff", parsed.positional[0], parsed.positional[1])) return kExitTrouble;
  workflow::StatsFile current, baseline;
  const bool currentRead = ReadOrComplain("diff", parsed.positional[0], current);
  const bool baselineRead = ReadOrComplain("diff", parsed.positional[1], baseline);
  if (!currentRead || !baselineRead) return kExitTrouble;
  const workflow::PairVerdict verdict = workflow::ComparePair(*current.tree, *baseline.tree, options);
  const DiffResult& result = verdict.differences;
  if (parsed.Has("--json"))
  {
    WriteDifferencesJson(result, verdict.libraryPassed, std::cout);
    std::cout << '\n';
  }
  else
    PrintDiffReport(result, std::cout);
  WarnAboutUnusedIgnores(options, result);
  return result.Total() == 0 ? kExitSuccess : kExitDifference;
}
} // namespace kexstats_tool
