// Text, JSON and JUnit XML forms of a run's state and of the engine's differences.
#include "StatusReports.h"

#include "KEXStatsTreeTextEscape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kexstats_tool
{
namespace
{
using kexstats::DiffResult;
using kexstats::DiffSide;
using kexstats::Difference;
using kexstats::DifferenceKind;
using kexstats::LibraryView;
using kexstats::Allowance;
using kexstats::Pairing;
using kexstats::KindName;
using kexstats::DescribeDifference;
using kexstats::LabelledPath;
using kexstats::kDifferenceKindCount;
using KEXStatsTreeTextEscape::EscapeForDisplay;
using KEXStatsTreeTextEscape::JsonString;
using KEXStatsTreeTextEscape::MarkupFromDisplayText;
using KEXStatsTreeTextEscape::MarkupText;
} // namespace

namespace
{
const char* ViewName(LibraryView iView)
{
  // The enumerator's integer value is the index, so the names must stand in the order of
  // LibraryView. A new view without a name here leaves a null pointer in its place.
  static const char* const kNames[kexstats::kLibraryViewCount] = {"compared", "below typed item", "content ignored",
                                                                 "below mismatch"};
  return kNames[static_cast<int>(iView)];
}

const char* AllowanceName(Allowance iAllowance)
{
  // Indexed like kNames in ViewName, so a reordered Allowance needs the same reorder here.
  static const char* const kNames[kexstats::kAllowanceCount] = {"none", "tolerance", "ignored path", "rule"};
  return kNames[static_cast<int>(iAllowance)];
}

std::string JsonSide(const DiffSide& iSide)
{
  // A side that lacks the item is null, which a script can tell from an item that is there with an
  // empty value.
  if (!iSide.present) return "null";
  return "{\"path\": " + JsonString(iSide.path) + ", \"type\": " + JsonString(iSide.type) +
         ", \"value\": " + JsonString(iSide.value) + ", \"childCount\": " + std::to_string(iSide.childCount) + "}";
}

// One object form serves the list of differences, the largest of each label and the run's summary,
// so a key changed here changes in all three. The keys rule, itemsBelow and the four number keys
// are there only for differences they apply to, and a reader must expect them to be absent.
std::string JsonDifference(const Difference& iDifference)
{
  std::string json = "{\"kind\": " + JsonString(KindName(iDifference.kind)) +
                     ", \"labelledPath\": " + JsonString(LabelledPath(iDifference)) +
                     ", \"label\": " + JsonString(iDifference.label) +
                     ", \"checkedByLibrary\": " + (iDifference.CheckedByLibrary() ? "true" : "false") +
                     ", \"libraryView\": " + JsonString(ViewName(iDifference.view)) +
                     ", \"allowedBy\": " + JsonString(AllowanceName(iDifference.allowedBy)) +
                     (iDifference.allowedBy == Allowance::Rule ? ", \"rule\": " + JsonString(iDifference.rule) : "") +
                     ", \"current\": " + JsonSide(iDifference.current) + ", \"baseline\": " + JsonSide(iDifference.baseline);
  // The numbers go through JsonNumber, so a delta that is infinite or not a number becomes null
  // and the object still parses.
  if (iDifference.kind == DifferenceKind::Number)
    json += ", \"currentNumber\": " + JsonNumber(iDifference.currentNumber) +
            ", \"baselineNumber\": " + JsonNumber(iDifference.baselineNumber) +
            ", \"absoluteDelta\": " + JsonNumber(iDifference.absoluteDelta) +
            ", \"relativeDelta\": " + JsonNumber(iDifference.relativeDelta);
  // Only an item found on one side has a subtree without a counterpart, so only these two kinds
  // carry its size.
  if (iDifference.kind == DifferenceKind::OnlyInCurrent || iDifference.kind == DifferenceKind::OnlyInBaseline)
    json += ", \"itemsBelow\": " + std::to_string(iDifference.itemsBelow);
  // The brace is closed here, after the optional keys, so a new key has to be added above this
  // line.
  return json + "}";
}

// Taking the array by reference fixes its length at compile time, so the loop bound cannot
// disagree with the argument. Counts that begin 0, 2, 1 give a text that begins "[0, 2, 1".
std::string JsonDecades(const long (&iByDecade)[kexstats::kDecadeCount])
{
  std::string json = "[";
  for (int decade = 0; decade < kexstats::kDecadeCount; ++decade) json += (decade ? ", " : "") + std::to_string(iByDecade[decade]);
  return json + "]";
}

// The number differences of one comparison: counts by decade and the largest of each label.
std::string JsonNumbers(const kexstats::NumberChanges& iNumbers)
{
  std::string json = "{\"byDecade\": " + JsonDecades(iNumbers.byDecade) + ", \"largestByLabel\": [";
  for (std::size_t at = 0; at < iNumbers.largestByLabel.size(); ++at)
  {
    const kexstats::LabelChange& change = iNumbers.largestByLabel[at];
    // The separator is made a std::string first because the literal after it could not be added to
    // a plain character pointer.
    json += std::string(at ? ", " : "") + "{\"label\": " + JsonString(change.label) + ", \"count\": " +
            std::to_string(change.count) + ", \"largest\": " + JsonDifference(change.largest) + "}";
  }
  return json + "]}";
}

std::string JsonTexts(const std::vector<std::string>& iTexts)
{
  std::string json = "[";
  // A length above 1 means that something already follows the bracket. This works for empty texts
  // too, since each still adds its quotes.
  for (const std::string& text : iTexts) json += (json.size() > 1 ? ", " : "") + JsonString(text);
  return json + "]";
}

// An empty path or variant name means that there is none, which scripts get as null and not as "".
std::string JsonPathOrNull(const std::string& iPath)
{
  return iPath.empty() ? "null" : JsonString(iPath);
}

// Whether a file is a test case of the run's JUnit report: one outside the run is not.
bool IsJunitCase(FileState iState)
{
  // AddJunitCase chooses by this which files get a testcase element, and JunitDocument which
  // states it counts in tests, so the total agrees with the elements. A state added to FileState
  // counts as a case unless it is excluded here, and then needs its own branch in AddJunitCase.
  return iState != FileState::Leftover && iState != FileState::NotInRun && iState != FileState::Ignored;
}

// The note on the library's check, as display text indented by iIndent and ended by a line
// feed; "" when there is none.
std::string NoteLine(const FileStatus& iFile, const char* iIndent = "")
{
  // The inner parentheses make a std::string of the note before the indent is put in front;
  // without them two character pointers would be added, which does not compile.
  return iFile.note.empty() ? std::string() : iIndent + ("note: " + EscapeForDisplay(iFile.note)) + "\n";
}

// The note and a line for each difference let through, with the option or rule that did, as
// display text indented by iIndent.
std::string LetThroughLines(const FileStatus& iFile, const char* iIndent = "")
{
  // Only the kept differences can be looked through, so one that was let through but not kept has
  // no line here.
  std::string lines = NoteLine(iFile, iIndent);
  for (const Difference& difference : iFile.diff.differences)
    if (difference.allowedBy != Allowance::None) lines += iIndent + ("let through: " + DescribeDifference(difference)) + "\n";
  return lines;
}

// Each raw line escaped for XML and ended by a line feed.
std::string XmlLines(const std::vector<std::string>& iLines)
{
  // These lines are raw and so take MarkupText. Text that has been through EscapeForDisplay takes
  // MarkupFromDisplayText instead, and the two must not be swapped.
  std::string text;
  for (const std::string& line : iLines) text += MarkupText(line) + "\n";
  return text;
}

} // namespace

std::string JsonNumber(double iValue)
{
  // JSON has no way to write infinity or NaN; printed as they are, they would make the whole
  // document unparsable.
  if (!std::isfinite(iValue)) return "null";
  // The longest result of %.17g for a double has 24 characters, such as -1.7976931348623157e+308,
  // so nothing is cut off.
  char text[40];
  // Seventeen significant digits are enough to read the same double back, at the price of longer
  // texts: 0.1 is written as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", iValue);
  return text;
}

std::string DifferenceReport(const FileStatus& iFile)
{
  std::string report;
  for (const Difference& difference : iFile.diff.differences) report += DescribeDifference(difference) + "\n";
  // The engine can find more differences than it keeps. With 120 found and 100 kept, the report
  // has 100 lines and then "... and 20 more".
  const long notKept = iFile.diff.found - static_cast<long>(iFile.diff.differences.size());
  if (notKept > 0) report += "... and " + std::to_string(notKept) + " more difference(s) (kexstats diff lists them all)\n";
  return report;
}

void PrintStatusLine(const FileStatus& iFile, std::ostream& ioOut)
{
  std::string state = FileStateName(iFile.state);
  // Pads the state to 11 columns so that the names line up: "differ" gets 5 spaces. A state name
  // of 11 or more characters still gets one space, since resize is then asked for its length plus
  // one and never cuts it.
  state.resize(std::max<std::size_t>(11, state.size() + 1), ' ');
  ioOut << state << EscapeForDisplay(iFile.name) << (iFile.reason.empty() ? "" : ": ") << EscapeForDisplay(iFile.reason) << '\n';
  if (!iFile.baselineVariant.empty()) ioOut << "  baseline: the variant " << EscapeForDisplay(iFile.baselineVariant) << '\n';
  for (const std::string& warning : iFile.warnings) ioOut << "  warning: " << EscapeForDisplay(warning) << '\n';
  ioOut << LetThroughLines(iFile, "  ");
}

std::string DecadeHistogram(const long (&iByDecade)[kexstats::kDecadeCount])
{
  constexpr long kWidth = 40;
  // The two loops drop the empty decades at both ends, while those between stay as lines with an
  // empty bar, so the scale has no gaps. When all are empty, low passes high, the drawing loop
  // does not run and the result is "".
  int low = 0, high = kexstats::kDecadeCount - 1;
  while (low <= high && iByDecade[low] == 0) ++low;
  while (high >= low && iByDecade[high] == 0) --high;
  // The guard keeps max_element from being read through on an empty range. Whenever the loop below
  // runs, the decade at low holds a count, so most is not zero as a divisor.
  const long most = low > high ? 0 : *std::max_element(iByDecade + low, iByDecade + high + 1);
  std::string lines;
  for (int decade = low; decade <= high; ++decade)
  {
    std::string range = kexstats::DecadeRange(decade);
    // This sets the width to exactly 16, so a longer range text would be cut.
    range.resize(16, ' ');
    const long count = iByDecade[decade];
    // The fullest decade gets all 40 marks and the others their share, rounded down: with most at
    // 200, a count of 50 gets 10. A count of 3 would round to 0 and is raised to 1, so that a
    // decade with few differences does not look empty.
    std::string bar(static_cast<std::size_t>(count == 0 ? 0 : std::max(1L, count * kWidth / most)), '#');
    // Padding the bar to the full width puts the counts in one column.
    bar.resize(kWidth, ' ');
    lines += "  " + range + " " + bar + " " + std::to_string(count) + "\n";
  }
  return lines;
}

void PrintRunNumbers(const RunNumbers& iNumbers, std::ostream& ioOut)
{
  // Without this a run with no number differences would still print the two headings.
  if (iNumbers.Count() == 0) return;
  ioOut << "number differences by relative size: " << iNumbers.Count() << " in " << iNumbers.files << " file(s)\n"
        << DecadeHistogram(iNumbers.byDecade) << "labels with the largest number differences:\n";
  for (const RunLabelChange& change : iNumbers.largestByLabel)
    ioOut << "  " << EscapeForDisplay(change.file) << " " << DescribeDifference(change.largest) << '\n';
}

// The answer is the first that applies: the file's state, then the gravest kind of difference that
// is not a number, and only then the largest number beyond the bound.
std::string BeyondBoundReason(const FileStatus& iFile)
{
  if (iFile.state == FileState::New) return "no baseline: a new file has no numbers to bound (accept it by its name)";
  // Only a Match or a Differ goes on to the bound; a Match does too, as it can hold differences
  // that were let through. For other states the state and its reason are the answer.
  if (iFile.state != FileState::Match && iFile.state != FileState::Differ) return FileStateName(iFile.state) + (": " + EscapeForDisplay(iFile.reason));
  const DiffResult& beyond = iFile.beyondBound;
  // A file that was not judged by the bound gives "" just as one within it does.
  if (!iFile.boundJudged || beyond.Total() == 0) return std::string();
  // The gravest kind there is first: a changed structure before a changed value.
  const struct
  {
    // Kinds that share a reason are added up: 2 of ChildCount and 1 of OnlyInCurrent make 3 for "a
    // count change".
    std::vector<DifferenceKind> kinds;
    const char* reason;
  } kReasons[] = {{{DifferenceKind::Type}, "a type change"},
                  {{DifferenceKind::ChildCount, DifferenceKind::OnlyInCurrent, DifferenceKind::OnlyInBaseline}, "a count change"},
                  {{DifferenceKind::String}, "a string change"},
                  {{DifferenceKind::Content}, "a content change"},
                  {{DifferenceKind::OwnCheck}, "its own check"}};
  // The order of the rows decides, not the counts: a single type change is reported ahead of a
  // hundred string changes.
  for (const auto& reason : kReasons)
  {
    long count = 0;
    for (DifferenceKind kind : reason.kinds) count += beyond.Count(kind);
    if (count == 0) continue;
    // The example must be one that no option or rule let through, as the others do not explain the
    // reason. The kept list may hold none although the count is above zero, and then the reason
    // stands alone.
    const auto shown = std::find_if(beyond.differences.begin(), beyond.differences.end(), [&reason](const Difference& iDifference) {
      return iDifference.allowedBy == Allowance::None &&
             std::find(reason.kinds.begin(), reason.kinds.end(), iDifference.kind) != reason.kinds.end();
    });
    return std::string(reason.reason) + (shown == beyond.differences.end() ? "" : ": " + DescribeDifference(*shown));
  }
  // Reached only when there is a difference but no row above counted one, which leaves the
  // numbers, so largestByLabel is expected to have a front. A new DifferenceKind needs a row in
  // kReasons, or it would end up here with that list possibly empty.
  return "a number beyond the bound: " + DescribeDifference(beyond.numbers.largestByLabel.front().largest);
}

void PrintStatusCounts(const RunSummary& iRun, std::ostream& ioOut)
{
  ioOut << "kexstats status: " << iRun.Files() << " file(s): " << StateCounts(iRun) << '\n';
}

std::string JoinedOutputDirectories(const RunSummary& iRun)
{
  std::string joined;
  for (const std::string& directory : iRun.outputDirectories) joined += (joined.empty() ? "" : " ") + directory;
  return joined;
}

std::string StateCounts(const RunSummary& iRun)
{
  // The states every run has always, then those of gathered and partial runs when there are such files.
  std::string counts;
  // The test relies on the order of FileState: those up to Unreadable are written even at zero,
  // later ones only when counted. State 0 is therefore always written, which is why a nonzero
  // index is enough to call for a comma.
  for (int state = 0; state < kFileStateCount; ++state)
    if (state <= static_cast<int>(FileState::Unreadable) || iRun.counts[state] > 0)
      counts += (state ? ", " : "") + std::to_string(iRun.counts[state]) + ' ' + FileStateName(static_cast<FileState>(state));
  return counts;
}

void WriteDifferencesJson(const DiffResult& iDiff, bool iLibraryPassed, std::ostream& ioOut)
{
  // total, found and kept are separate figures: kept is the length of the differences array, which
  // can be shorter than found.
  ioOut << "{\"total\": " << iDiff.Total() << ", \"found\": " << iDiff.found << ", \"allowed\": " << iDiff.allowed
        << ", \"notCheckedByLibrary\": " << iDiff.notCheckedByLibrary << ", \"byKind\": {";
  for (int kind = 0; kind < kDifferenceKindCount; ++kind)
    ioOut << (kind ? ", " : "") << JsonString(KindName(static_cast<DifferenceKind>(kind))) << ": " << iDiff.countByKind[kind];
  // The library's verdict comes from the caller and the other from the engine's result, so the two
  // may disagree.
  ioOut << "}, \"libraryVerdict\": " << (iLibraryPassed ? "true" : "false")
        << ", \"verdict\": " << (iDiff.verdict ? "true" : "false")
        << ", \"pairing\": " << (iDiff.pairing == Pairing::Aligned ? "\"aligned\"" : "\"positional\"")
        << ", \"pairedByPosition\": " << JsonTexts(iDiff.pairedByPosition)
        << ", \"ignoredPathsMet\": " << JsonTexts(std::vector<std::string>(iDiff.ignoredPathsMet.begin(), iDiff.ignoredPathsMet.end()))
        << ", \"numbers\": " << JsonNumbers(iDiff.numbers) << ", \"kept\": " << iDiff.differences.size()
        << ", \"differences\": [";
  // The line feed comes before each entry, so an empty list closes directly as [].
  for (std::size_t index = 0; index < iDiff.differences.size(); ++index)
    ioOut << (index ? ",\n    " : "\n    ") << JsonDifference(iDiff.differences[index]);
  ioOut << "]}";
}

void WriteStatusJsonStart(const RunSummary& iRun, std::ostream& ioOut)
{
  // The run must have at least one output directory, as front() of an empty list is undefined. The
  // files array is left open for the records and is closed by WriteStatusJsonEnd.
  ioOut << "{\"outputDirectory\": " << JsonString(iRun.outputDirectories.front())
        << ", \"outputDirectories\": " << JsonTexts(iRun.outputDirectories)
        << ", \"baselineDirectory\": " << JsonString(iRun.baselineDirectory) << ", \"time\": " << JsonString(iRun.time)
        << ", \"wholeRun\": " << (iRun.whole ? "true" : "false") << ", \"partial\": " << JsonString(iRun.partial)
        << ", \"unreadableRecords\": " << JsonTexts(iRun.unreadableRecords) << ", \"files\": [";
}

void WriteStatusJsonFile(const FileStatus& iFile, bool iFirst, std::ostream& ioOut)
{
  // The separator goes before the record, so no comma is left after the last one. The caller must
  // pass iFirst for exactly the first file, or the array is not valid JSON.
  ioOut << (iFirst ? "\n" : ",\n") << "  {\"name\": " << JsonString(iFile.name)
        << ", \"status\": " << JsonString(FileStateName(iFile.state)) << ", \"reason\": " << JsonString(iFile.reason)
        << ", \"current\": " << JsonPathOrNull(iFile.currentPath) << ", \"baseline\": " << JsonPathOrNull(iFile.baselinePath)
        << ", \"test\": " << JsonString(iFile.test) << ", \"origin\": " << JsonString(iFile.origin)
        << ", \"variant\": " << JsonPathOrNull(iFile.variant) << ", \"baselineVariant\": " << JsonPathOrNull(iFile.baselineVariant)
        << ", \"note\": " << JsonString(iFile.note)
        << ", \"warnings\": " << JsonTexts(iFile.warnings) << ", \"report\": " << JsonTexts(iFile.report);
  // In other states the differences key is missing altogether, not null.
  if (iFile.state == FileState::Match || iFile.state == FileState::Differ)
  {
    ioOut << ", \"differences\": ";
    WriteDifferencesJson(iFile.diff, iFile.libraryPassed, ioOut);
  }
  ioOut << "}";
}

void WriteStatusJsonEnd(const RunSummary& iRun, std::ostream& ioOut)
{
  ioOut << "\n], \"counts\": {";
  // Unlike StateCounts, this writes every state, zeros included, so scripts can read any key
  // without testing for it.
  for (int state = 0; state < kFileStateCount; ++state)
    ioOut << (state ? ", " : "") << JsonString(FileStateName(static_cast<FileState>(state))) << ": " << iRun.counts[state];
  ioOut << "}, \"numbers\": {\"decades\": [";
  // The names in decades and the counts in byDecade belong together by index, so both loops must
  // run over the same range in the same order.
  for (int decade = 0; decade < kexstats::kDecadeCount; ++decade) ioOut << (decade ? ", " : "") << JsonString(kexstats::DecadeRange(decade));
  ioOut << "], \"byDecade\": " << JsonDecades(iRun.numbers.byDecade) << ", \"files\": " << iRun.numbers.files
        << ", \"largestByLabel\": [";
  for (std::size_t at = 0; at < iRun.numbers.largestByLabel.size(); ++at)
  {
    const RunLabelChange& change = iRun.numbers.largestByLabel[at];
    ioOut << (at ? ", " : "") << "{\"label\": " << JsonString(change.largest.label) << ", \"file\": " << JsonString(change.file)
          << ", \"largest\": " << JsonDifference(change.largest) << "}";
  }
  ioOut << "]}}\n";
}

void AddJunitCase(const FileStatus& iFile, bool iStaleFails, JunitCases& ioCases)
{
  // Files outside the run leave here with a line in ioCases.outside, which JunitDocument puts in
  // the suite's system-out.
  if (!IsJunitCase(iFile.state))
  {
    ioCases.outside += MarkupFromDisplayText(std::string(FileStateName(iFile.state)) + " " + EscapeForDisplay(iFile.name) + ": " +
                                             EscapeForDisplay(iFile.reason) + "\n");
    return;
  }
  const std::string open = "    <testcase classname=\"kexstats.status\" name=\"" + MarkupText(iFile.name) + "\"";
  const std::string message = MarkupText(iFile.reason);
  std::string& out = ioCases.cases;
  switch (iFile.state)
  {
  case FileState::Match:
  {
    // A match with neither a note nor a let-through difference becomes a self-closed element.
    const std::string letThrough = LetThroughLines(iFile);
    out += letThrough.empty() ? open + "/>\n"
                              : open + ">\n      <system-out>" + MarkupFromDisplayText(letThrough) + "</system-out>\n    </testcase>\n";
    return;
  }
  case FileState::Differ:
    // NoteLine is used here and not LetThroughLines, because DifferenceReport already describes
    // each kept difference, and those let through would appear twice.
    out += open + ">\n      <failure type=\"differ\" message=\"" + message + "\">" +
           MarkupFromDisplayText(NoteLine(iFile) + DifferenceReport(iFile)) + "</failure>\n    </testcase>\n";
    return;
  case FileState::New:
    out += open + ">\n      <failure type=\"new\" message=\"no baseline\">" +
           MarkupFromDisplayText("no baseline for " + EscapeForDisplay(iFile.currentPath) + ": review it, then kexstats accept " +
                                 EscapeForDisplay(iFile.name) + "\n") +
           "</failure>\n    </testcase>\n";
    return;
  case FileState::Stale:
    // JunitDocument must be given the same iStaleFails, or its failure and skipped totals
    // contradict these elements.
    out += iStaleFails ? open + ">\n      <failure type=\"stale\" message=\"no current file\"/>\n    </testcase>\n"
                       : open + ">\n      <skipped message=\"stale baseline: no current file\"/>\n    </testcase>\n";
    return;
  case FileState::Unreadable:
  case FileState::Conflict:
    out += open + ">\n      <error type=\"" + FileStateName(iFile.state) + "\" message=\"" + message + "\">" +
           XmlLines(iFile.report) + "</error>\n    </testcase>\n";
    return;
  // The early return has dealt with these states. They are named, with no default, so that a
  // compiler's switch warning can point out a state added later.
  case FileState::Leftover:
  case FileState::NotInRun:
  case FileState::Ignored: break;
  }
}

std::string JunitDocument(const RunSummary& iRun, const JunitCases& iCases, bool iStaleFails)
{
  // The totals come from the run's counts, not from the gathered text, so each file counted in
  // iRun must have gone through AddJunitCase once. With 2 differing, 1 new and 3 stale there are 6
  // failures when iStaleFails, otherwise 3 failures and 3 skipped.
  const long failures = iRun.Count(FileState::Differ) + iRun.Count(FileState::New) +
                        (iStaleFails ? iRun.Count(FileState::Stale) : 0);
  const long skipped = iStaleFails ? 0 : iRun.Count(FileState::Stale);
  long cases = 0;
  for (int state = 0; state < kFileStateCount; ++state)
    if (IsJunitCase(static_cast<FileState>(state))) cases += iRun.counts[state];
  const long errors = iRun.Count(FileState::Unreadable) + iRun.Count(FileState::Conflict);
  // The document has a single suite, so the same attributes serve both testsuites and testsuite.
  const std::string counts = "tests=\"" + std::to_string(cases) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) + "\"";
  const std::string directories = JoinedOutputDirectories(iRun);
  // Only the note on the partial run is escaped here; the gathered lines are escaped already, and
  // a second pass would show their entities as text.
  const std::string outside = (iRun.whole ? "" : MarkupText("a partial run: " + iRun.partial) + "\n") + iCases.outside;
  // At most 19 characters of the time go into the timestamp; substr from 0 also accepts a shorter
  // or empty text.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"kexstats status\" " + counts +
         ">\n  <testsuite name=\"" + MarkupText(directories) + "\" " + counts + " timestamp=\"" +
         iRun.time.substr(0, 19) + "\">\n" + iCases.cases +
         (outside.empty() ? "" : "    <system-out>" + outside + "</system-out>\n") + "  </testsuite>\n</testsuites>\n";
}
} // namespace kexstats_tool
