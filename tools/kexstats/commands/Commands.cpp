// The show, check and diff commands of the kexstats tool.
#include "Commands.h"

#include "CommandLine.h"
#include "DiffReport.h"
#include "FileReading.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreeTextEscape.h"
#include "Outline.h"
#include "RunOptions.h"
#include "StatusReports.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using kexstats::DiffOptions;
using kexstats::DiffResult;
using kexstats::Pairing;
using KEXStatsTreeTextEscape::EscapeForDisplay;

// The four texts follow the field order of CommandHelp: summary, usage, text, exit. HelpLayout
// puts the list of options between the last two. The shortened path in the example stands for an
// item at level 20: 8 positions, 4 left out, 8 more.
const CommandHelp kShowHelp = {
  "print a stats file as an indented outline (or --json)", "[--json] FILE",
  "Prints the tree of a stats file, one item a line, indented by level:\n"
  "  <path> <type name> <content>\n"
  "The path gives the positions from the root, counted from 1 (/ is the root, /2/1 the first\n"
  "child of its second child); the root's type shows as root. Numbers (d) stand in the\n"
  "shortest text that reads back to the same double (the file keeps the library's longer\n"
  "text, which --json gives); every other content is quoted, with \\\" \\\\ \\n \\t \\r and\n"
  "\\xHH for the other control and non-ASCII bytes.\n"
  "Items deeper than 16 levels are indented as at level 16, and their path keeps its first\n"
  "and last 8 positions around the number left out:\n"
  "  /1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2\n"
  "so that the output grows with the number of items, however deep the tree.\n",
  "Exit status: 0 when the file was shown, 2 when it cannot be read, for a usage error or\n"
  "when standard output cannot be written.\n"};

// The three statuses are those that Check returns, so a change to its return values has to be made
// here as well.
const CommandHelp kCheckHelp = {
  "run the library's own baseline check, as a test program does", "CURRENT BASELINE",
  "Reads both stats files as a test program does and compares the current tree with the\n"
  "baseline with the library's own check. Its report lines (type and child-count\n"
  "mismatches) are printed as the test program would see them, with the bytes of type names\n"
  "and paths escaped as kexstats --help says, then a one-line verdict.\n"
  "KEXStatsTree_ExitOnFirstError is honoured. A difference of strings or numbers fails the\n"
  "check without a report line: use kexstats diff to see every difference. Both naming the\n"
  "same file is refused. A baseline that reads but is not complete (cut short, CRLF line\n"
  "ends, edited by hand) gets a warning on standard error.\n",
  "Exit status: 0 for a match, 1 for a mismatch, 2 when a file cannot be read, for a usage\n"
  "error or when standard output cannot be written.\n"};

// The exit status described here follows the verdict that --compare selects, not necessarily the
// library's own, which the JSON output carries beside it.
const CommandHelp kDiffHelp = {
  "list every difference between two stats files", "[options] CURRENT BASELINE",
  "Compares the two stats files item by item and prints one line for every difference with\n"
  "its path (see kexstats show) and, in brackets, the nearest label (the string of the closest\n"
  "s item before it or above it): type mismatches, child-count mismatches, string differences,\n"
  "number differences with their absolute and relative difference, and items found on one\n"
  "side only. The children of each pair are aligned on type and content, so that an inserted\n"
  "or removed item shows as one line; where the alignment pairs an item with one at another\n"
  "position, the baseline's path is given too. A list too long or too different to align is\n"
  "paired by position, and the summary says so. Unlike the library's check it also compares\n"
  "the root's content and what lies below s, d and PickedObject items; such lines say that\n"
  "the library's check does not compare them. A program's own item type is judged by its own\n"
  "IsSameAs, as the library's check judges it. Numbers are shown in the shortest text that\n"
  "reads back to the same double. The rules file beside BASELINE (kexstats.toml) lets\n"
  "differences through as a test's check does; those let through, by it or by the options\n"
  "below, come after the others, each with the rule or option that let it through.\n"
  "A summary line with the counts and the pairing used comes last.\n",
  "Exit status: 0 when nothing fails (see --compare), 1 when differences do, 2 when a file\n"
  "or the rules file cannot be read or for a usage error.\n"};

// Filled through references that DefineDiff hands to the option functions, and read by Diff after
// the parse. The initial values are what an option that is not given leaves behind.
struct DiffSettings
{
  Words files;
  double absTolerance = 0;
  double relTolerance = 0;
  std::vector<std::string> ignored;
  bool positional = false;
  // No choice has a negative index, so -1 marks that no choice was made; CompareOf receives it as
  // it is.
  int compare = -1;
  // 0 means that --max was not given, since AddPositiveCount refuses a 0 from the user.
  std::size_t max = 0;
  bool json = false;
};

// Returns the normalised form, because the later check for unused paths looks each one up by its
// exact text. When NormalisePath refuses a path, the message depends on the start: "2/1" is told
// that a path begins with /, while one that does begin so is told about its positions.
std::string IgnoredPath(const std::string& iPath)
{
  std::string normalised;
  if (kexstats::NormalisePath(iPath, normalised)) return normalised;
  if (iPath.empty() || iPath[0] != '/') throw UsageError("--ignore needs a path such as / or /2/1, not '" + iPath + "'");
  throw UsageError("--ignore needs a path of positions from 1 such as /2/1, not '" + iPath + "'");
}

// Throws UsageError for a bad --ignore path, so Diff calls it before touching any file.
DiffOptions DiffOptionsOf(const DiffSettings& iSettings)
{
  DiffOptions options;
  options.tolerance.absolute = iSettings.absTolerance;
  options.tolerance.relative = iSettings.relTolerance;
  options.maxDifferences = iSettings.max;
  // Without --positional the default pairing of DiffOptions stands.
  if (iSettings.positional) options.pairing = Pairing::Positional;
  for (const std::string& path : iSettings.ignored) options.ignoredPaths.insert(IgnoredPath(path));
  return options;
}

// Unlike ReadOrComplain it does not repeat the library's report lines, because Check has already
// printed them on standard output.
void ExplainCheckFailure(const workflow::Outcome& iRead, const workflow::StatsFile& iFile)
{
  std::cerr << "kexstats check: cannot read " << EscapeForDisplay(iFile.path) << " as a stats file\n";
  // Only one of the two explanations appears: the sentence for kinds such as a file that cannot be
  // opened, or, for NotStatsFile, the cause that ExplainUnreadable looks for.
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
  // An ignored path that met no item is often a typing mistake, but it only warns: the exit status
  // stays that of the comparison.
  for (const std::string& path : iOptions.ignoredPaths)
    if (!iResult.ignoredPathsMet.count(path)) std::cerr << "kexstats diff: warning: --ignore " << path << " matched no item\n";
}
} // namespace

void DefineShow(CLI::App& ioTool, CommandRun& oRun)
{
  struct Settings
  {
    Words files;
    bool json = false;
  };
  // The options keep references into this object and write to it during the parse, after
  // DefineShow has returned. The copy of the pointer in the function given to WhenGiven keeps it
  // alive until then and through the run.
  const auto settings = std::make_shared<Settings>();
  CLI::App& command = AddCommand(ioTool, "show", kShowHelp, settings->files);
  AddFlag(command, "--json", settings->json,
          "print the tree as JSON: one object per item with path, type, value and children, paths and indentation as "
          "above; a d item's value is a number when finite (null otherwise) and its exact text is in \"text\"; strings "
          "map each byte to one character (\\u0080 to \\u00FF for bytes from 0x80 up)");
  // The number of files is checked when the command runs, after the whole line was parsed and
  // leftovers were refused; settings->files[0] relies on that check.
  WhenGiven(command, oRun, [settings] {
    RequireArguments(settings->files, 1, "the stats file to show");
    workflow::StatsFile file;
    if (!ReadOrComplain("show", settings->files[0], file)) return kExitTrouble;
    if (settings->json)
      PrintJson(*file.tree, std::cout);
    else
      PrintOutline(*file.tree, std::cout);
    return kExitSuccess;
  });
}

namespace
{
// Works in the order a test program would: read the current file, read the baseline, compare, each
// step's report lines printed before the next. A usage mistake is thrown, and other trouble
// returns kExitTrouble.
int Check(const Words& iFiles)
{
  RequireArguments(iFiles, 2, "the CURRENT and BASELINE stats files");
  const std::string& currentPath = iFiles[0];
  const std::string& baselinePath = iFiles[1];
  // Stands before any reading, since a file compared with itself would pass and tell the user
  // nothing.
  if (RefuseSameFile("check", currentPath, baselinePath)) return kExitTrouble;
  // Read as a test program reads: the library's report lines go to standard output, escaped.
  workflow::StatsFile current, baseline;
  // The outcome is kept rather than acted on, so that the baseline is read and reported even when
  // the current file fails.
  const workflow::Outcome currentRead = workflow::ReadStatsFile(currentPath, current);
  PrintReportLines(currentRead.reportLines);
  const workflow::Outcome baselineRead = workflow::ReadStatsFile(baselinePath, baseline);
  PrintReportLines(baselineRead.reportLines);
  // Standard error is not buffered as standard output is; without the flush the complaints below
  // could appear before the report lines they refer to.
  std::cout << std::flush;
  // Both failures are explained before returning, so a user with two bad files learns of both in
  // one run.
  if (!currentRead.Ok()) ExplainCheckFailure(currentRead, current);
  if (!baselineRead.Ok()) ExplainCheckFailure(baselineRead, baseline);
  if (!currentRead.Ok() || !baselineRead.Ok()) return kExitTrouble;
  // Only a warning, and only for the baseline: an incomplete baseline that reads is still
  // compared.
  WarnIfIncomplete("check", baseline);
  workflow::Judgement libraryCheck;
  // No tolerances, ignored paths or rules are set here, so the verdict is that of the library's
  // check alone.
  libraryCheck.compare = kexstats::Compare::LibraryCheck;
  const workflow::PairVerdict verdict = workflow::ComparePair(*current.tree, *baseline.tree, libraryCheck);
  PrintReportLines(verdict.libraryLines);
  // Takes the library's own result. A mismatch may come without any report line, so the verdict
  // line below must be printed in either case.
  const bool same = verdict.libraryPassed;
  std::cout << "kexstats check: " << EscapeForDisplay(currentPath) << (same ? " matches " : " does NOT match ")
            << EscapeForDisplay(baselinePath) << (same ? "\n" : " (kexstats diff lists every difference)\n");
  return same ? kExitSuccess : kExitDifference;
}

} // namespace

void DefineCheck(CLI::App& ioTool, CommandRun& oRun)
{
  // The command has no options of its own, so the shared object is just the list of files; sharing
  // it keeps the reference held by AddCommand valid after this function returns.
  const auto files = std::make_shared<Words>();
  CLI::App& command = AddCommand(ioTool, "check", kCheckHelp, *files);
  WhenGiven(command, oRun, [files] {
    return Check(*files);
  });
}

namespace
{
// Builds the whole judgement first, then reads both files, compares them once and prints that one
// result as text or JSON. The order decides which mistake is reported first: a bad --ignore path
// comes before a missing file, and the rules are loaded before the files are compared by name.
int Diff(const DiffSettings& iSettings)
{
  workflow::Judgement judgement;
  judgement.options = DiffOptionsOf(iSettings);
  judgement.compare = CompareOf(iSettings.compare);
  // Must stand before the accesses to files[0] and files[1] below, which do not check the size.
  RequireArguments(iSettings.files, 2, "the CURRENT and BASELINE stats files");
  // For "base/a.stats" the rules are sought in "base" under the file name "a.stats". Only the
  // baseline's place counts; the current file may lie anywhere.
  const std::filesystem::path baselinePath(iSettings.files[1]);
  // The rules beside the baseline, for its file name.
  const workflow::Rules rules = RulesOf(baselinePath.parent_path().string());
  // The judgement keeps only a pointer, so rules must stay in scope until ComparePair has
  // returned.
  judgement.rules = &rules;
  judgement.fileName = baselinePath.filename().string();
  if (RefuseSameFile("diff", iSettings.files[0], iSettings.files[1])) return kExitTrouble;
  workflow::StatsFile current, baseline;
  // Two separate results rather than one joined condition: && would skip the second read after a
  // first failure, and the user would not hear about the baseline.
  const bool currentRead = ReadOrComplain("diff", iSettings.files[0], current);
  const bool baselineRead = ReadOrComplain("diff", iSettings.files[1], baseline);
  if (!currentRead || !baselineRead) return kExitTrouble;
  const workflow::PairVerdict verdict = workflow::ComparePair(*current.tree, *baseline.tree, judgement);
  const DiffResult& result = verdict.differences;
  if (iSettings.json)
  {
    // The library's verdict is passed along for information only; the exit status does not depend
    // on it.
    WriteDifferencesJson(result, verdict.libraryPassed, std::cout);
    std::cout << '\n';
  }
  else
    PrintDiffReport(result, std::cout);
  // Goes to standard error after the report, so that the JSON on standard output stays a single
  // object that other programs can parse.
  WarnAboutUnusedIgnores(judgement.options, result);
  // Uses passed, the verdict under the chosen comparison, so differences may be listed and the
  // status still be 0 when rules or tolerances let them through.
  return verdict.passed ? kExitSuccess : kExitDifference;
}

} // namespace

void DefineDiff(CLI::App& ioTool, CommandRun& oRun)
{
  // Shared for the same reason as in DefineShow: every option below writes into it during the
  // parse, and Diff reads it later.
  const auto settings = std::make_shared<DiffSettings>();
  CLI::App& command = AddCommand(ioTool, "diff", kDiffHelp, settings->files);
  AddNonNegativeNumber(command, "--abs-tol", settings->absTolerance, "numbers that differ by at most X match (default 0)");
  AddNonNegativeNumber(command, "--rel-tol", settings->relTolerance,
                       "numbers that differ by at most X times the larger magnitude match (default 0); a pair matches "
                       "when either tolerance allows it");
  // Each use adds one path as typed; DiffOptionsOf checks and normalises them only when the
  // command runs, so a bad one is not reported by the parse itself.
  AddTexts(command, "--ignore", settings->ignored, "PATH", "skip the subtree at PATH of the current tree; may be repeated");
  AddFlag(command, "--positional", settings->positional, "pair children by position, as the library's check pairs them");
  AddCompareOption(command, settings->compare);
  // max is a std::size_t, which selects the overload that converts from long.
  AddPositiveCount(command, "--max", settings->max, "print at most N difference lines (the summary still counts them all)");
  AddFlag(command, "--json", settings->json,
          "print the engine's result as one JSON object instead: counts by kind, both verdicts, and each difference "
          "with both sides (path, type, value, children), its label, whether the library's check looks there, and "
          "the deltas of numbers");
  WhenGiven(command, oRun, [settings] {
    return Diff(*settings);
  });
}
} // namespace kexstats_tool
