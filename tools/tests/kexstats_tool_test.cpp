// Tests of the kexstats tool: each command run as its own process on small fixture files,
// checking its standard output, standard error and exit status.
#include "tool_runner.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
// The run fixture most cases start from.
const std::string& kBase = kRunFixtureFile;

// The expected last line of a diff, line feed included. The diff cases compare the whole of
// standard output, so every expected text that ends in a summary is built through here, and a
// change of the command name or of the final line feed shows up in all of them.
std::string Summary(const std::string& iCounts)
{
  return "kexstats diff: " + iCounts + "\n";
}

// The short way to run the tool when only arguments and environment matter. A test that also needs
// a redirected standard output, a file-size limit or a signal setting fills a ToolLaunch itself
// and calls RunTool.
ToolRun Kexstats(std::vector<std::string> iArguments, std::map<std::string, std::string> iEnvironment = {})
{
  ToolLaunch launch;
  launch.arguments = std::move(iArguments);
  launch.environment = std::move(iEnvironment);
  return RunTool(launch);
}

// --- show ---

TEST(KexstatsShow, OutlineEscapesEveryByteThatIsNotPrintable)
{
  ScratchDir dir;
  // In the file a backslash protects a bar or another backslash, so the bytes a\|b\\c hold the
  // content a|b\c. The outline then applies its own escapes: the bar prints plain, the backslash
  // doubles, and the line feed, tab, quote and the three non-ASCII or control bytes each become an
  // escape. One item thus stays on one line. The two d items show that -0 keeps its sign and inf
  // keeps its name.
  const std::string file = dir.Write("t.stats", "T|\ns|a\\|b\\\\c\n\t\x01\xC3\xA9\"||\nd|-0||\nd|inf|||\n");
  const ToolRun run = Kexstats({"show", file});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "/ root \"T\"\n"
                     "  /1 s \"a|b\\\\c\\n\\t\\x01\\xC3\\xA9\\\"\"\n"
                     "  /2 d -0\n"
                     "  /3 d inf\n");
  // Standard error is compared too, so a file that reads without trouble must not produce any
  // warning.
  EXPECT_EQ(run.err, "");
}

// A path counts positions from 1 at each level, so the second child of the third item is /3/2.
// Each level adds two spaces of indentation, and the root has none. The expected text also serves
// as a picture of the base fixture that most later cases modify.
TEST(KexstatsShow, OutlineIndentsChildrenUnderTheirParent)
{
  ScratchDir dir;
  const ToolRun run = Kexstats({"show", dir.Write("base.stats", kBase)});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "/ root \"Run 7\"\n"
                     "  /1 s \"alpha\"\n"
                     "  /2 d 1.5\n"
                     "  /3 s \"box\"\n"
                     "    /3/1 d 10\n"
                     "    /3/2 d 20\n"
                     "  /4 PickedObject \"Face.3\"\n");
}

TEST(KexstatsShow, JsonNestsChildrenAndKeepsExactNumberText)
{
  ScratchDir dir;
  // 0.10000000000000000555 and 0.1 parse to the same double, so a tool that read the number and
  // printed it again would give 0.1. Expecting the long form in both "value" and "text" proves
  // that the file's own digits are passed on.
  const ToolRun run = Kexstats({"show", "--json", dir.Write("base.stats", Replaced(kBase, "1.5", "0.10000000000000000555"))});
  EXPECT_EQ(run.exitStatus, 0);
  // An item without children closes on its own line with "children": []. An item with children
  // opens a bracket, and its closing "]}" stands on a line of its own at the item's indentation.
  // Commas separate siblings and the last sibling has none.
  EXPECT_EQ(run.out,
            "{\"path\": \"/\", \"type\": \"__RootOfDataTree__\", \"value\": \"Run 7\", \"children\": [\n"
            "  {\"path\": \"/1\", \"type\": \"s\", \"value\": \"alpha\", \"children\": []},\n"
            "  {\"path\": \"/2\", \"type\": \"d\", \"value\": 0.10000000000000000555, \"text\": \"0.10000000000000000555\", \"children\": []},\n"
            "  {\"path\": \"/3\", \"type\": \"s\", \"value\": \"box\", \"children\": [\n"
            "    {\"path\": \"/3/1\", \"type\": \"d\", \"value\": 10, \"text\": \"10\", \"children\": []},\n"
            "    {\"path\": \"/3/2\", \"type\": \"d\", \"value\": 20, \"text\": \"20\", \"children\": []}\n"
            "  ]},\n"
            "  {\"path\": \"/4\", \"type\": \"PickedObject\", \"value\": \"Face.3\", \"children\": []}\n"
            "]}\n");
}

TEST(KexstatsShow, JsonMapsBytesToCharactersAndNonFiniteNumbersToNull)
{
  ScratchDir dir;
  const ToolRun run = Kexstats({"show", "--json", dir.Write("t.stats", "\x01\xFF|\nd|-inf||\nd|nan|||\n")});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "{\"path\": \"/\", \"type\": \"__RootOfDataTree__\", \"value\": \"\\u0001\\u00FF\", \"children\": [\n"
                     "  {\"path\": \"/1\", \"type\": \"d\", \"value\": null, \"text\": \"-inf\", \"children\": []},\n"
                     "  {\"path\": \"/2\", \"type\": \"d\", \"value\": null, \"text\": \"nan\", \"children\": []}\n"
                     "]}\n");
}

TEST(KexstatsShow, RootWithoutChildrenIsOneLineAndOneJsonObject)
{
  ScratchDir dir;
  // The smallest complete file: the first bar ends the root's empty content and the second closes
  // the root. Outline and JSON must both cope with the empty content and the empty list of
  // children.
  const std::string file = dir.Write("empty.stats", "||\n");
  EXPECT_EQ(Kexstats({"show", file}).out, "/ root \"\"\n");
  EXPECT_EQ(Kexstats({"show", "--json", file}).out,
            "{\"path\": \"/\", \"type\": \"__RootOfDataTree__\", \"value\": \"\", \"children\": []}\n");
}

// A chain of iDepth s items "x" below the root; the deepest holds two more, "a" and "b".
std::string DeepChain(int iDepth)
{
  // An item is a type, a bar, its content, a bar, then its children and one more bar that closes
  // it. The x items are left open here so that each next item lands inside the one before it.
  std::string file = "R|";
  for (int level = 0; level < iDepth; ++level) file += "\ns|x|";
  file += "\ns|a||\ns|b||";
  // One closing bar for each open x item and one for the root, hence iDepth + 1. DeepChain(1)
  // gives "R|", "s|x|", "s|a||" and "s|b||||": the first two bars after b end b itself, the third
  // closes x and the fourth closes the root.
  return file + std::string(static_cast<std::size_t>(iDepth) + 1, '|') + "\n";
}

// Returns the first line of iOutput that ends with iEnding, without its line feed. When no line
// does, the text returned names the ending, so the EXPECT_EQ around the call fails with a message
// that says what was looked for. Callers must choose an ending that no earlier line shares.
std::string LineOf(const std::string& iOutput, const std::string& iEnding)
{
  std::size_t start = 0;
  while (start < iOutput.size())
  {
    // For a last line without a line feed, end is npos; the count passed to substr is then far too
    // large and is clipped to the rest of the text. The step below handles the same case by moving
    // start to the end, which stops the loop.
    const std::size_t end = iOutput.find('\n', start);
    const std::string line = iOutput.substr(start, end - start);
    if (line.size() >= iEnding.size() && line.compare(line.size() - iEnding.size(), iEnding.size(), iEnding) == 0) return line;
    start = end == std::string::npos ? iOutput.size() : end + 1;
  }
  return "<no line ending with " + iEnding + ">";
}

// Up to level 16 a path prints in full. Beyond it the first eight and the last eight positions
// remain, with the number left out between them: level 17 gives "...1 more..." and level 20 gives
// "...4 more...", since 8 + 4 + 8 = 20.
TEST(KexstatsShow, PathsAndIndentationStopGrowingBeyondSixteenLevels)
{
  ScratchDir dir;
  // Nineteen x items put a and b on level 20, so the file has levels on both sides of the limit.
  const std::string file = dir.Write("deep.stats", DeepChain(19));
  // Sixteen levels at two spaces each. Level 16 reaches this indentation by itself, and the deeper
  // lines must keep exactly the same one.
  const std::string indent(32, ' ');
  const ToolRun outline = Kexstats({"show", file});
  EXPECT_EQ(outline.exitStatus, 0);
  EXPECT_EQ(LineOf(outline.out, "/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1 s \"x\""), indent + "/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1 s \"x\"");
  EXPECT_EQ(LineOf(outline.out, "...1 more.../1/1/1/1/1/1/1/1 s \"x\""), indent + "/1/1/1/1/1/1/1/1/...1 more.../1/1/1/1/1/1/1/1 s \"x\"");
  EXPECT_EQ(LineOf(outline.out, " s \"b\""), indent + "/1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2 s \"b\"");
  const ToolRun json = Kexstats({"show", "--json", file});
  EXPECT_EQ(json.exitStatus, 0);
  // The line of a also ends its children with "[]}" but a comma follows because b comes after it,
  // so this ending finds b alone.
  EXPECT_EQ(LineOf(json.out, "\"children\": []}"),
            indent + "{\"path\": \"/1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2\", \"type\": \"s\", \"value\": \"b\", \"children\": []}");
  // The first line with this ending closes the innermost x item, on level 19. The space in the
  // ending matters: it keeps the line of b, which ends in "[]}", from matching, and the root's
  // closing line has no indentation before it.
  EXPECT_EQ(LineOf(json.out, " ]}"), indent + "]}");
}

TEST(KexstatsShow, OutputOfADeepFileGrowsLinearlyWithItsDepth)
{
  ScratchDir dir;
  const std::string shallow = dir.Write("shallow.stats", DeepChain(2000));
  const std::string deep = dir.Write("deep.stats", DeepChain(4000));
  // The empty list stands for the default outline, so both output forms go through the same
  // measurement.
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"--json"}})
  {
    SCOPED_TRACE(options.empty() ? "outline" : "json");
    std::vector<std::string> arguments{"show"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The file must stay the last argument, because the second run is made by overwriting
    // arguments.back() and leaving the command and its options in place.
    arguments.push_back(shallow);
    const ToolRun half = Kexstats(arguments);
    arguments.back() = deep;
    const ToolRun full = Kexstats(arguments);
    ASSERT_EQ(half.exitStatus, 0);
    ASSERT_EQ(full.exitStatus, 0);
    // Twice the items: about twice the output, where a path or an indentation that grows with
    // the depth would make it four times.
    EXPECT_LT(static_cast<double>(full.out.size()), 2.2 * static_cast<double>(half.out.size()));
  }
}

// Chains that differ at every level: every line's path is bounded as show bounds it, so twice
// the depth makes about twice the output, not four times.
TEST(KexstatsDiff, OutputOfDeepFilesThatDifferAtEveryLevelGrowsLinearlyWithTheirDepth)
{
  ScratchDir dir;
  // Builds iDepth nested s items that all hold iText. Types and child counts agree between two
  // such chains, so the comparison goes down the whole way and finds a string difference on every
  // level. chain(1, "a") is "R|", "s|a|||": one bar ends the content, one closes the item, one
  // closes the root.
  const auto chain = [](int iDepth, const char* iText) {
    std::string file = "R|";
    for (int level = 0; level < iDepth; ++level) file += std::string("\ns|") + iText + "|";
    return file + std::string(static_cast<std::size_t>(iDepth) + 1, '|') + "\n";
  };
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"--json"}})
  {
    SCOPED_TRACE(options.empty() ? "lines" : "json");
    std::size_t sizes[2] = {};
    for (const int depth : {2000, 4000})
    {
      std::vector<std::string> arguments{"diff"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      arguments.push_back(dir.Write("current.stats", chain(depth, "a")));
      arguments.push_back(dir.Write("baseline.stats", chain(depth, "b")));
      const ToolRun run = Kexstats(arguments);
      ASSERT_EQ(run.exitStatus, 1);
      // The deepest item lies depth levels down and 16 positions of its path are shown, so 1984 or
      // 3984 are counted as left out. Finding this path proves that the comparison reached the
      // bottom; otherwise a run that gave up early could pass the size limit below.
      EXPECT_NE(run.out.find("/1/1/1/1/1/1/1/1/..." + std::to_string(depth - 16) + " more.../1/1/1/1/1/1/1/1"),
                std::string::npos);
      // The comparison serves as the index: false is 0 for depth 2000 and true is 1 for depth
      // 4000.
      sizes[depth == 4000] = run.out.size();
    }
    EXPECT_LT(static_cast<double>(sizes[1]), 2.2 * static_cast<double>(sizes[0]));
  }
}

// --- files that cannot be read ---

struct BadFileCase
{
  const char* description;
  const char* bytes; // null: the file does not exist
  // The part of the library's message that follows its fixed prefix. It is looked for as a
  // fragment, so it may stop before a path or other text that varies.
  const char* libraryLine;
};

// A file that does not read gives status 2 from each reading command, which keeps it apart from
// the 1 that means a difference. Show and diff leave standard output empty, so a script that reads
// it cannot take half a tree for a result, and both the tool's message and the library's reason go
// to standard error.
TEST(KexstatsBadFile, EveryReadingCommandRefusesWithTheLibrarysReason)
{
  const BadFileCase cases[] = {
    {"missing file", nullptr, "Could not open file: "},
    {"empty file", "", "__RootOfDataTree__ read faced some file read error"},
    {"unknown type name", "R|\nx|1|||\n", "x: No takers for this class name"},
    {"stops after a type name", "R|\nd|", "d read faced some file read error"},
  };
  for (const BadFileCase& bad : cases)
  {
    SCOPED_TRACE(bad.description);
    ScratchDir dir;
    // File only forms the path here and nothing is written to it, which gives the missing-file
    // case a name in an existing directory.
    const std::string file = bad.bytes ? dir.Write("bad.stats", bad.bytes) : dir.File("absent.stats");
    const std::string good = dir.Write("good.stats", kBase);
    // Diff gets the bad file once on each side, because an unreadable baseline has to be refused
    // and named just as an unreadable current file is.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"show", file}, {"show", "--json", file}, {"diff", file, good}, {"diff", good, file}})
    {
      SCOPED_TRACE(arguments[0] + " " + arguments[1]);
      const ToolRun run = Kexstats(arguments);
      EXPECT_EQ(run.exitStatus, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("kexstats " + arguments[0] + ": cannot read " + file + " as a stats file"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(std::string("[PQS Stats Baseline Check Error]: ") + bad.libraryLine), std::string::npos) << run.err;
    }
    // check shows the library's lines where a test program would see them: on standard output.
    const ToolRun check = Kexstats({"check", good, file});
    EXPECT_EQ(check.exitStatus, 2);
    EXPECT_NE(check.out.find(bad.libraryLine), std::string::npos) << check.out;
    EXPECT_NE(check.err.find("kexstats check: cannot read " + file), std::string::npos) << check.err;
  }
}

// --- usage ---

struct UsageCase
{
  // What follows the program name, in order. An empty list means the tool is started with no
  // command at all.
  std::vector<std::string> arguments;
  const char* mistake; // expected in standard error
};

// Mistakes in the arguments are reported before the named files matter: a and b are not created
// here, yet the message is about the usage and not about reading. Every case also has to end in a
// hint that begins "Try 'kexstats", and standard output stays empty.
TEST(KexstatsUsage, MistakesAreNamedWithStatusTwo)
{
  // The numeric cases sit at the edges of what is accepted: --max starts at 1, so 0 fails; a
  // tolerance may be 0 but not -1; and 1e999 lies beyond the largest double, about 1.8e308, so it
  // does not count as finite. Paths for --ignore must begin with a slash and count from 1, which
  // rules out 2/1 and /2/0.
  const UsageCase cases[] = {
    {{}, "kexstats: no command given"},
    {{"frobnicate"}, "kexstats: unknown command 'frobnicate'"},
    {{"show"}, "kexstats show: missing the stats file to show"},
    {{"show", "a", "b"}, "kexstats show: unexpected argument 'b'"},
    {{"show", "--json=yes", "a"}, "option --json takes no value"},
    {{"check", "a"}, "kexstats check: missing the CURRENT and BASELINE"},
    {{"diff", "--bogus", "a", "b"}, "unknown option '--bogus'"},
    {{"diff", "a", "b", "--max"}, "option --max needs a value"},
    {{"diff", "--max", "0", "a", "b"}, "--max needs a whole number of at least 1, not '0'"},
    {{"diff", "--abs-tol", "-1", "a", "b"}, "--abs-tol needs a finite number of at least 0, not '-1'"},
    {{"diff", "--rel-tol=1e999", "a", "b"}, "--rel-tol needs a finite number"},
    {{"diff", "--ignore", "2/1", "a", "b"}, "--ignore needs a path such as / or /2/1, not '2/1'"},
    {{"diff", "--ignore", "/2/0", "a", "b"}, "--ignore needs a path of positions from 1"},
    {{"accept"}, "kexstats accept: name at least one stats file, or give --all"},
    {{"accept", "--all", "a.stats"}, "--all takes no names, but 'a.stats' was given"},
    {{"accept", "../a.stats"}, "'../a.stats' is not a file name in the output directory"},
  };
  for (const UsageCase& usage : cases)
  {
    SCOPED_TRACE(usage.mistake);
    const ToolRun run = Kexstats(usage.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(usage.mistake), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Try 'kexstats"), std::string::npos) << run.err;
  }
}

TEST(KexstatsUsage, HelpForTheToolAndEachCommand)
{
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
         {"--help"}, {"show", "--help"}, {"check", "-h"}, {"diff", "--help"}, {"accept", "--help"}})
  {
    SCOPED_TRACE(arguments[0]);
    const ToolRun run = Kexstats(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // help starts with the usage line.
    EXPECT_EQ(run.out.rfind("usage: kexstats", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Exit status"), std::string::npos);
  }
}

// --- check ---

struct CheckCase
{
  const char* description;
  // The text of the current file. The baseline is the unchanged base fixture in every case, so
  // each case shows its difference as a replacement.
  std::string current;
  // Sets KEXStatsTree_ExitOnFirstError for this run, which makes the library stop after the first
  // mismatch it reports.
  bool exitOnFirstError;
  bool matches;
  // Empty does not mean that the trees match: for a string or a number that differs the library
  // prints nothing, and the verdict line alone tells the user.
  std::string libraryLines; // what the library itself prints for the comparison
};

// Standard output is compared whole: first the library's own lines in their order, then one
// verdict from the tool. The root's content is not part of the library's comparison, so "Run 8"
// against "Run 7" still matches here, while diff does report it.
TEST(KexstatsCheck, PrintsWhatATestProgramSeesThenAVerdict)
{
  const std::string prefix = "[PQS Stats Baseline Check Error]: ";
  // Changes the type of the first and of the fourth item. The same text is used with and without
  // the exit on the first error, so the two cases differ only in whether the line for the fourth
  // item appears.
  const std::string twoTypeMismatches = Replaced(Replaced(kBase, "s|alpha|", "d|1|"), "PickedObject|Face.3|", "s|Face.3|");
  const CheckCase cases[] = {
    {"same tree", kBase, false, true, ""},
    {"same tree apart from the root's content", Replaced(kBase, "Run 7", "Run 8"), false, true, ""},
    {"a string differs: no line", Replaced(kBase, "alpha", "beta"), false, false, ""},
    {"a number differs: no line", Replaced(kBase, "1.5", "1.25"), false, false, ""},
    {"type mismatch", Replaced(kBase, "PickedObject|Face.3|", "s|Face.3|"), false, false,
     prefix + "Data Type mismatch: s [Curr] Vs PickedObject [Baseline]\n"},
    {"child count", Replaced(kBase, "\nd|1.5||", ""), false, false,
     prefix + "Mismatch in number of children (3 [Curr] != 4 [Baseline]) of data type [__RootOfDataTree__]\n"},
    {"two mismatches", twoTypeMismatches, false, false,
     prefix + "Data Type mismatch: d [Curr] Vs s [Baseline]\n" + prefix + "Data Type mismatch: s [Curr] Vs PickedObject [Baseline]\n"},
    {"two mismatches, exit on first error", twoTypeMismatches, true, false, prefix + "Data Type mismatch: d [Curr] Vs s [Baseline]\n"},
  };
  for (const CheckCase& check : cases)
  {
    SCOPED_TRACE(check.description);
    ScratchDir dir;
    const std::string current = dir.Write("current.stats", check.current);
    const std::string baseline = dir.Write("baseline.stats", kBase);
    std::map<std::string, std::string> environment;
    // The variable is added to the map only for the case that wants it, so the other cases run
    // without it instead of with an empty value.
    if (check.exitOnFirstError) environment["KEXStatsTree_ExitOnFirstError"] = "1";
    const ToolRun run = Kexstats({"check", current, baseline}, environment);
    EXPECT_EQ(run.exitStatus, check.matches ? 0 : 1);
    // The verdict names both files as given and, for a mismatch, points to diff, because the
    // library's lines may explain only part of the mismatch or nothing at all.
    const std::string verdict = check.matches ? "kexstats check: " + current + " matches " + baseline + "\n"
                                     : "kexstats check: " + current + " does NOT match " + baseline +
                                         " (kexstats diff lists every difference)\n";
    EXPECT_EQ(run.out, check.libraryLines + verdict);
    EXPECT_EQ(run.err, "");
  }
}

// --- diff ---

struct DiffCase
{
  const char* description;
  std::string current;
  std::string baseline;
  // Put between the command and the two files. Both spellings of an option with a value occur,
  // "--abs-tol 0.5" and "--abs-tol=0.4".
  std::vector<std::string> options;
  std::string expectedOut;
  // 1 while at least one difference remains after the options, 0 when none was found or all were
  // let through.
  int expectedExit;
};

// The whole output is compared, so the cases fix the order of the lines, the wording and the
// counts together. A difference that an option lets through is still printed, with the reason, but
// it counts apart in the summary and does not affect the exit status.
TEST(KexstatsDiff, ReportsEveryDifferenceWithItsPathAndSummary)
{
  // Marks a difference that the library's check does not see because it lies below an item with a
  // type of its own. Such lines are also counted in the summary as not compared, which explains
  // why check can pass where diff reports something.
  const std::string notChecked = " (below a typed item: not compared by the library's check)";
  const std::string noDifferences = Summary("no differences");
  const std::string aligned = "; children aligned";
  const std::string checked = "; 0 not compared by the library's check" + aligned;
  // Ten numbers, then the same with one inserted after the fourth.
  std::string ten = "L|";
  for (int i = 1; i <= 10; ++i) ten += "\nd|" + std::to_string(i) + "||";
  // Closes the root. Each d item above already ended its content and itself with its two bars.
  ten += "|\n";
  // The search text includes the line feed and both bars, so it fits the item 5 only. The result
  // is 1, 2, 3, 4, 99, 5 to 10: eleven items against ten. Aligned, that is one child count and one
  // extra item. By position, places 5 to 10 all differ, which makes 1 + 6 + 1 = 8 differences for
  // the same edit.
  const std::string inserted = Replaced(ten, "\nd|5||", "\nd|99||\nd|5||");
  // The relative difference is the absolute one divided by the larger magnitude: 2 against 1.5
  // gives 0.5 / 2 = 0.25. A tolerance equal to the difference lets it through, so 0.5 absolute or
  // 0.25 relative passes while 0.4 or 0.2 does not. When an item has moved, the line uses its
  // current path and adds the baseline path if that is another one, as in "/1/1 (..., baseline
  // /2/1)".
  const DiffCase cases[] = {
    {"identical", kBase, kBase, {}, noDifferences, 0},
    {"0 matches -0 and nan matches nan, as in the library", "R|\nd|nan||\nd|-0|||\n", "R|\nd|nan||\nd|0|||\n", {}, noDifferences, 0},
    {"type mismatch, with both values and the label before it", Replaced(kBase, "PickedObject|Face.3|", "s|Face.3|"), kBase, {},
     "/4 (\"box\") type: s \"Face.3\" [current] vs PickedObject \"Face.3\" [baseline]\n" + Summary("1 difference (1 type)" + checked), 1},
    {"string difference", Replaced(kBase, "alpha", "be\tta"), kBase, {},
     "/1 string: s \"be\\tta\" [current] vs s \"alpha\" [baseline]\n" + Summary("1 difference (1 string)" + checked), 1},
    {"number difference with absolute and relative difference", Replaced(kBase, "1.5", "2"), kBase, {},
     "/2 (\"alpha\") number: d 2 [current] vs d 1.5 [baseline], abs diff 0.5, rel diff 0.25\n" +
       Summary("1 difference (1 number)" + checked),
     1},
    {"absolute tolerance reaches the difference", Replaced(kBase, "1.5", "2"), kBase, {"--abs-tol", "0.5"},
     "let through: /2 (\"alpha\") number: d 2 [current] vs d 1.5 [baseline], abs diff 0.5, rel diff 0.25 (within the tolerance)\n" + Summary("no differences; 1 let through by the options and rules"), 0},
    {"absolute tolerance short of it", Replaced(kBase, "1.5", "2"), kBase, {"--abs-tol=0.4"},
     "/2 (\"alpha\") number: d 2 [current] vs d 1.5 [baseline], abs diff 0.5, rel diff 0.25\n" +
       Summary("1 difference (1 number)" + checked),
     1},
    {"relative tolerance of the larger magnitude", Replaced(kBase, "1.5", "2"), kBase, {"--rel-tol", "0.25"},
     "let through: /2 (\"alpha\") number: d 2 [current] vs d 1.5 [baseline], abs diff 0.5, rel diff 0.25 (within the tolerance)\n" + Summary("no differences; 1 let through by the options and rules"), 0},
    {"relative tolerance short of it", Replaced(kBase, "1.5", "2"), kBase, {"--rel-tol", "0.2"},
     "/2 (\"alpha\") number: d 2 [current] vs d 1.5 [baseline], abs diff 0.5, rel diff 0.25\n" +
       Summary("1 difference (1 number)" + checked),
     1},
    {"children only in the current tree", Replaced(kBase, "Face.3|||", "Face.3||\ns|extra|\n\td|1||||"), kBase, {},
     "/ children: 5 [current] vs 4 [baseline] of root \"Run 7\"\n"
     "/5 (\"box\") only in current: s \"extra\" (with 1 item below)\n" +
       Summary("2 differences (1 child count, 1 only in current); 1 not compared by the library's check" + aligned),
     1},
    {"children only in the baseline, common ones still compared", Replaced(Replaced(kBase, "\n\td|20||", ""), "10", "11"), kBase, {},
     "/3 (\"alpha\") children: 1 [current] vs 2 [baseline] of s \"box\"" + notChecked + "\n" +
       "/3/1 (\"box\") number: d 11 [current] vs d 10 [baseline], abs diff 1, rel diff 0.09090909090909091" + notChecked + "\n" +
       "/3/2 (\"box\") only in baseline: d 20" + notChecked + "\n" +
       Summary("3 differences (1 child count, 1 number, 1 only in baseline); 3 not compared by the library's check" + aligned),
     1},
    {"one inserted item is one line", inserted, ten, {},
     "/ children: 11 [current] vs 10 [baseline] of root \"L\"\n"
     "/5 only in current: d 99\n" +
       Summary("2 differences (1 child count, 1 only in current); 1 not compared by the library's check" + aligned),
     1},
    {"the same by position", inserted, ten, {"--positional"},
     "/ children: 11 [current] vs 10 [baseline] of root \"L\"\n"
     "/5 number: d 99 [current] vs d 5 [baseline], abs diff 94, rel diff 0.9494949494949495 (below a mismatch: not compared by the library's check)\n"
     "/6 number: d 5 [current] vs d 6 [baseline], abs diff 1, rel diff 0.16666666666666666 (below a mismatch: not compared by the library's check)\n"
     "/7 number: d 6 [current] vs d 7 [baseline], abs diff 1, rel diff 0.14285714285714285 (below a mismatch: not compared by the library's check)\n"
     "/8 number: d 7 [current] vs d 8 [baseline], abs diff 1, rel diff 0.125 (below a mismatch: not compared by the library's check)\n"
     "/9 number: d 8 [current] vs d 9 [baseline], abs diff 1, rel diff 0.1111111111111111 (below a mismatch: not compared by the library's check)\n"
     "/10 number: d 9 [current] vs d 10 [baseline], abs diff 1, rel diff 0.1 (below a mismatch: not compared by the library's check)\n"
     "/11 only in current: d 10\n" +
       Summary("8 differences (1 child count, 6 number, 1 only in current); 7 not compared by the library's check; "
               "children paired by position"),
     1},
    {"an item moved: the others keep their partners, with both paths",
     "R|\ns|b|\n\td|2|||\ns|c||\ns|a|||\n", "R|\ns|a||\ns|b|\n\td|1|||\ns|c|||\n", {},
     "/1 only in baseline: s \"a\"\n"
     "/1/1 (\"b\", baseline /2/1) number: d 2 [current] vs d 1 [baseline], abs diff 1, rel diff 0.5" + notChecked + "\n" +
       "/3 (\"c\") only in current: s \"a\"\n" +
       Summary("3 differences (1 number, 1 only in current, 1 only in baseline); 1 not compared by the library's check" + aligned),
     1},
    {"difference below a typed item", Replaced(kBase, "20", "21"), kBase, {},
     "/3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff 0.047619047619047616" + notChecked + "\n" +
       Summary("1 difference (1 number); 1 not compared by the library's check" + aligned),
     1},
    {"root content, escaped bar included", Replaced(kBase, "Run 7", "Run\\|8"), kBase, {},
     "/ root content: \"Run|8\" [current] vs \"Run 7\" [baseline] (not compared by the library's check)\n" +
       Summary("1 difference (1 content); 1 not compared by the library's check" + aligned),
     1},
    {"ignored subtree", Replaced(kBase, "20", "21"), kBase, {"--ignore", "/3/"},
     "let through: /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff 0.047619047619047616" +
       notChecked + " (at an ignored path)\n" + Summary("no differences; 1 subtree(s) ignored; 1 let through by the options and rules"),
     0},
    {"ignore leaves the rest", Replaced(Replaced(kBase, "20", "21"), "alpha", "beta"), kBase, {"--ignore", "/3/2", "--ignore", "/4"},
     "/1 string: s \"beta\" [current] vs s \"alpha\" [baseline]\n"
     "let through: /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff 0.047619047619047616" +
       notChecked + " (at an ignored path)\n" +
       Summary("1 difference (1 string)" + checked + "; 2 subtree(s) ignored; 1 let through by the options and rules"),
     1},
    {"--max caps the lines, not the counts", Replaced(Replaced(kBase, "1.5", "2"), "alpha", "beta"), kBase, {"--max", "1"},
     "/1 string: s \"beta\" [current] vs s \"alpha\" [baseline]\n"
     "... 1 more line(s) not shown (--max)\n" +
       Summary("2 differences (1 string, 1 number)" + checked),
     1},
  };
  for (const DiffCase& diff : cases)
  {
    SCOPED_TRACE(diff.description);
    ScratchDir dir;
    std::vector<std::string> arguments{"diff"};
    arguments.insert(arguments.end(), diff.options.begin(), diff.options.end());
    // The current file comes first and the baseline second. Swapped, the values, the child counts
    // and the "only in" lines would all change sides.
    arguments.push_back(dir.Write("current.stats", diff.current));
    arguments.push_back(dir.Write("baseline.stats", diff.baseline));
    const ToolRun run = Kexstats(arguments);
    EXPECT_EQ(run.exitStatus, diff.expectedExit);
    EXPECT_EQ(run.out, diff.expectedOut);
    EXPECT_EQ(run.err, "");
  }
}

// The base fixture has four items below the root, so /9 exists on neither side. A mistyped path
// would otherwise be ignored in silence; it gets a warning on standard error, while the exit
// status still reports only the comparison.
TEST(KexstatsDiff, WarnsAboutAnIgnoredPathThatMatchesNothing)
{
  ScratchDir dir;
  const ToolRun run = Kexstats({"diff", "--ignore", "/9", dir.Write("a.stats", kBase), dir.Write("b.stats", kBase)});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "kexstats diff: warning: --ignore /9 matched no item\n");
}

// --- what reaches the terminal ---

// True when every byte is printable ASCII or a line feed: nothing a terminal could act on.
bool IsInertText(const std::string& iText)
{
  // Where char is signed, bytes from 0x80 up are negative and fall under the first comparison;
  // where it is unsigned, the second one catches them. Tab and carriage return are refused as
  // well, and of the control characters only the line feed passes.
  for (char c : iText)
    if (c != '\n' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

// One way for bytes from outside to reach the output: a type name inside a file, a path, an
// argument or a name found in a directory. The fragment is the escaped form expected at that
// place.
struct EscapeCase
{
  const char* description;
  std::vector<std::string> arguments;
  int expectedExit;
  std::string expectedFragment; // in standard output or standard error
};

TEST(KexstatsEscaping, BytesFromFilesAndPathsReachTheTerminalEscaped)
{
  ScratchDir dir;
  const std::string prefix = "[PQS Stats Baseline Check Error]: ";
  // A type name that paints a verdict green and forges a line of its own.
  const std::string hostileType = "\x1B[32mall good\nkexstats check: forged matches\x1B[0m\x7F";
  // The same name as it must be printed: escape, line feed and delete become visible text, so the
  // forged verdict stays in the middle of the library's line and cannot start a line that looks
  // like the tool's own.
  const std::string escapedType = "\\x1B[32mall good\\nkexstats check: forged matches\\x1B[0m\\x7F";
  const std::string hostile = dir.Write("hostile.stats", "R|\n" + hostileType + "|1|||\n");
  const std::string good = dir.Write("good.stats", kBase);
  const std::string oddName = "odd\x1B[2J\t\\name.stats";
  // The backslash of the name is doubled, so a real tab, printed as \t, cannot be confused with a
  // name that contains a backslash followed by t.
  const std::string oddEscaped = "odd\\x1B[2J\\t\\\\name.stats";
  const std::string odd = dir.Write(oddName, kBase);
  // Holds the same bytes as the first odd file, so check reaches its matching verdict with status
  // 0 and prints both names there.
  const std::string oddCopy = dir.Write(oddName + "2", kBase);
  const std::string absent = dir.File("gone\r.stats");
  const std::string absentEscaped = dir.File("gone\\r.stats");
  // The same odd name as above, but in the output directory and with content that does not read.
  // With --all the file is listed as skipped and the status is 0; named directly, it is refused
  // with 2.
  dir.Write("out/" + oddName, "not a stats file");
  dir.Write("out/hostile.stats", "R|\n" + hostileType + "|1|||\n");
  // Writing a file is what brings the baseline directory into being; accept needs it even in the
  // cases that promote nothing.
  dir.Write("in/.keep", "");
  const std::map<std::string, std::string> directories{{"ZUL_PQS_OUT", dir.File("out")}, {"KEXStatsTree_InputPath", dir.File("in")}};
  const std::string notRead = prefix + escapedType + ": No takers for this class name\n";
  const EscapeCase cases[] = {
    {"show relays the library's line", {"show", hostile}, 2, notRead},
    {"show --json relays the library's line", {"show", "--json", hostile}, 2, notRead},
    {"diff relays the library's line", {"diff", good, hostile}, 2, notRead},
    {"check relays the library's line", {"check", good, hostile}, 2, notRead},
    {"check names the files of its verdict", {"check", odd, oddCopy}, 0, "kexstats check: " + dir.File(oddEscaped) + " matches "},
    {"the library's line names the path", {"show", absent}, 2, prefix + "Could not open file: " + absentEscaped + "\n"},
    {"the tool's message names the path", {"diff", absent, good}, 2, "kexstats diff: cannot read " + absentEscaped + " as"},
    {"check's message names the path", {"check", good, absent}, 2, "kexstats check: cannot read " + absentEscaped + " as"},
    {"a usage mistake names the argument", {"show", good, oddName}, 2, "unexpected argument '" + oddEscaped + "'"},
    {"accept --all lists a file it skips", {"accept", "--all"}, 0, "skipped   " + oddEscaped + " (not a stats file)"},
    {"accept names a file it refuses", {"accept", oddName}, 2, dir.File("out/" + oddEscaped) + " does not read as a stats file"},
    {"accept relays the library's line", {"accept", "hostile.stats"}, 2, notRead},
  };
  for (const EscapeCase& escape : cases)
  {
    SCOPED_TRACE(escape.description);
    const ToolRun run = Kexstats(escape.arguments, directories);
    EXPECT_EQ(run.exitStatus, escape.expectedExit);
    EXPECT_TRUE(IsInertText(run.out)) << run.out;
    EXPECT_TRUE(IsInertText(run.err)) << run.err;
    // Both streams are joined for the search because the library's line appears on standard output
    // for check and on standard error for show and diff.
    EXPECT_NE((run.out + run.err).find(escape.expectedFragment), std::string::npos) << run.out << run.err;
  }
}

// --- lost output ---

TEST(KexstatsOutput, StandardOutputThatCannotBeWrittenIsExitTwo)
{
  ScratchDir dir;
  // Stands in the output directory so that the same file can be shown, compared and, in the last
  // case, promoted by name.
  const std::string base = dir.Write("out/base.stats", kBase);
  const std::string copy = dir.Write("copy.stats", kBase);
  const std::string other = dir.Write("other.stats", Replaced(kBase, "alpha", "beta"));
  dir.Write("in/.keep", "");
  const std::map<std::string, std::string> directories{{"ZUL_PQS_OUT", dir.File("out")}, {"KEXStatsTree_InputPath", dir.File("in")}};
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
         {"--help"},
         {"show", "--help"},
         {"show", base},
         {"show", "--json", base},
         {"check", copy, base},
         {"check", other, base},
         {"diff", copy, base},
         {"diff", other, base},
         {"accept", "base.stats"}})
  {
    SCOPED_TRACE(arguments[0] + " " + arguments.back());
    ToolLaunch launch;
    launch.arguments = arguments;
    launch.environment = directories;
    // On Linux every write to this device fails for lack of space. The failure may only appear
    // when buffered output is flushed, so a command that ignored the result of its last flush
    // would report success here.
    launch.standardOutput = "/dev/full";
    const ToolRun run = RunTool(launch);
    // Takes precedence over the command's own result: checking or comparing the copy would give 0
    // and the other file 1, but a verdict nobody could read must not be passed on as either.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("kexstats: standard output could not be written"), std::string::npos) << run.err;
  }
}

// --- accept ---

class KexstatsAccept : public ::testing::Test, public RunDirectories
{
protected:
  // Runs accept on the given names, or on --all, with the fixture's directories set through the
  // environment. Tests that need other variables or a signal setting build their launch
  // themselves.
  ToolRun Accept(std::vector<std::string> iNames, long iFileSizeLimit = 0) const
  {
    ToolLaunch launch;
    launch.arguments = {"accept"};
    launch.arguments.insert(launch.arguments.end(), iNames.begin(), iNames.end());
    launch.environment = Environment();
    launch.fileSizeLimit = iFileSizeLimit;
    return RunTool(launch);
  }
  void SetUp() override
  {
    // The .keep files make both directories exist before the run without adding a stats file. The
    // listings of in/ below therefore include .keep, and accept --all does not mention the one in
    // out/.
    mDir.Write("out/.keep", "");
    mDir.Write("in/.keep", "");
  }

};

// A file without a baseline is new, one with other content is changed and carries the summary of
// its diff, and one with equal content is unchanged. The closing count adds new and changed
// together, so these three files give 2 promoted and 1 unchanged.
TEST_F(KexstatsAccept, ListsEachPromotionAsNewChangedOrUnchanged)
{
  const std::string changed = Replaced(kBase, "alpha", "beta");
  WriteOutput("a.stats", kBase);
  WriteOutput("b.stats", changed);
  WriteOutput("c.stats", kBase);
  WriteBaseline("b.stats", kBase);
  WriteBaseline("c.stats", kBase);
  const ToolRun run = Accept({"a.stats", "b.stats", "c.stats"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "new       a.stats -> " + Baseline("a.stats") + "\nchanged   b.stats -> " + Baseline("b.stats") +
                       ": 1 difference (1 string)\nunchanged c.stats -> " + Baseline("c.stats") + "\nkexstats accept: 2 promoted, 1 unchanged\n");
  EXPECT_EQ(ReadBytes(Baseline("a.stats")), kBase);
  EXPECT_EQ(ReadBytes(Baseline("b.stats")), changed);
  // The complete listing would also reveal a temporary file left behind, since it includes names
  // that begin with a dot.
  EXPECT_EQ(ListDirectory(mDir.File("in")), (std::vector<std::string>{".keep", "a.stats", "b.stats", "c.stats"}));
}

TEST_F(KexstatsAccept, UsesZulPqsInWhenTheFirstChoiceIsEmpty)
{
  WriteOutput("a.stats", kBase);
  ToolLaunch launch;
  launch.arguments = {"accept", "a.stats"};
  // An empty KEXStatsTree_InputPath counts as not set, so the choice moves on to ZUL_PQS_IN. Taken
  // literally, the empty value would leave accept without a usable baseline directory.
  launch.environment = {{"ZUL_PQS_OUT", mDir.File("out")}, {"KEXStatsTree_InputPath", ""}, {"ZUL_PQS_IN", mDir.File("in")}};
  const ToolRun run = RunTool(launch);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadBytes(Baseline("a.stats")), kBase);
}

// Promotion by name is all or nothing: every file is checked before the first baseline changes.
// The user gets all the reasons in one run, here an unknown type and a missing file, and no
// half-updated set of baselines.
TEST_F(KexstatsAccept, RefusesEverythingWhenOneFileDoesNotReadAsAStatsFile)
{
  const std::string oldGood = Replaced(kBase, "alpha", "old");
  const std::string oldBad = "old|\ns|x|||\n";
  WriteOutput("good.stats", kBase);
  WriteOutput("bad.stats", "R|\nnot-a-type|1|||\n");
  WriteBaseline("good.stats", oldGood);
  WriteBaseline("bad.stats", oldBad);
  // The good file is named first on purpose of the check: an accept that promoted each file as it
  // went would already have replaced its baseline before meeting the bad one.
  const ToolRun run = Accept({"good.stats", "bad.stats", "absent.stats"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(Output("bad.stats") + " does not read as a stats file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("not-a-type: No takers for this class name"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot open " + Output("absent.stats")), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was promoted"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(Baseline("good.stats")), oldGood);
  EXPECT_EQ(ReadBytes(Baseline("bad.stats")), oldBad);
  EXPECT_FALSE(std::filesystem::exists(Baseline("absent.stats")));
}

// With --all nobody vouched for each name, so a file that does not read is listed as skipped and
// the run still succeeds. The same file given by name would stop everything, as the test above
// shows.
TEST_F(KexstatsAccept, AllPromotesTheFilesThatReadAndSkipsTheOthers)
{
  WriteOutput("part.stats", kBase);
  WriteOutput("log.txt", "");
  const ToolRun run = Accept({"--all"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "skipped   log.txt (not a stats file)\nnew       part.stats -> " +
                       Baseline("part.stats") + "\nkexstats accept: 1 promoted, 0 unchanged\n");
  EXPECT_EQ(ReadBytes(Baseline("part.stats")), kBase);
  EXPECT_FALSE(std::filesystem::exists(Baseline("log.txt")));
}

TEST_F(KexstatsAccept, AFailedWriteLeavesTheOldBaselineByteIdenticalAndNoTemporaryFile)
{
  const std::string oldBaseline = "Run 6|\ns|old|||\n";
  // Far longer than the file-size limit below, so that writing the new baseline fails midway.
  const std::string large = std::string(64 * 1024, 'x') + "|\ns|y|||\n";
  WriteOutput("big.stats", large);
  WriteBaseline("big.stats", oldBaseline);
  // Passing the file-size limit raises SIGXFSZ, whose default action ends the process at once. If
  // the signal is ignored, the write returns an error instead. Accept has to reach its own error
  // message and its clean-up in both situations, whatever it inherits from its caller.
  for (const bool ignoredBeforehand : {true, false})
  {
    SCOPED_TRACE(ignoredBeforehand ? "SIGXFSZ ignored by the caller" : "SIGXFSZ left at its default, as under ulimit -f");
    ToolLaunch launch;
    launch.arguments = {"accept", "big.stats"};
    launch.environment = Environment();
    launch.fileSizeLimit = 4096;
    launch.ignoreFileSizeSignal = ignoredBeforehand;
    const ToolRun run = RunTool(launch);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Baseline("big.stats") + " is left as it was"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Baseline("big.stats")), oldBaseline);
    // Only the two files from before the run remain, so the partly written new baseline was
    // removed and not left beside the old one.
    EXPECT_EQ(ListDirectory(mDir.File("in")), (std::vector<std::string>{".keep", "big.stats"}));
  }
}

TEST_F(KexstatsAccept, ALinkedBaselineHasItsTargetReplacedAndStaysALink)
{
  const std::string changed = Replaced(kBase, "alpha", "beta");
  mDir.Write("shared/a.stats", kBase);
  // A relative link target is resolved from the directory of the link, here in/, so ../shared
  // leads to the sibling directory.
  ASSERT_EQ(0, ::symlink("../shared/a.stats", Baseline("a.stats").c_str()));
  WriteOutput("a.stats", changed);
  const ToolRun run = Accept({"a.stats"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The message prints the link's target fully resolved. The scratch directory may itself be
  // reached through a link, so the expected path has to be resolved in the same way.
  const std::string target = std::filesystem::canonical(mDir.File("shared/a.stats")).string();
  EXPECT_EQ(run.out, "changed   a.stats -> " + Baseline("a.stats") + " (link to " + target +
                       "): 1 difference (1 string)\nkexstats accept: 1 promoted, 0 unchanged\n");
  // Renaming a new file onto the link's own path would replace the link with a plain file and
  // leave the shared baseline old. The checks on the link, the target's bytes and the listing of
  // shared/ together rule that out, along with a temporary file left next to the target.
  EXPECT_TRUE(std::filesystem::is_symlink(Baseline("a.stats")));
  EXPECT_EQ(ReadBytes(mDir.File("shared/a.stats")), changed);
  EXPECT_EQ(ListDirectory(mDir.File("shared")), std::vector<std::string>{"a.stats"});
}

TEST_F(KexstatsAccept, ANameOf250CharactersIsPromoted)
{
  // 244 characters and the six of ".stats" make 250. Common Linux file systems allow 255 bytes for
  // a name, so a temporary name formed by adding more than five characters to this one could not
  // be created.
  const std::string name = std::string(244, 'n') + ".stats";
  WriteOutput(name, kBase);
  const ToolRun run = Accept({name});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadBytes(Baseline(name)), kBase);
}

// A test program rewrites its output file while accept runs: whatever accept promotes must be
// the bytes it checked, so a baseline it writes always reads as a stats file.
TEST_F(KexstatsAccept, AFileRewrittenMeanwhileIsPromotedOnlyAsTheBytesThatWereChecked)
{
  const std::string whole = kBase;
  // Cut inside a content field: a read error.
  const std::string cut = whole.substr(0, whole.find("alpha") + 2);
  // Shared between the two threads, hence atomic: the writer polls it while the main thread sets
  // it.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop)
    {
      for (const std::string* bytes : {&cut, &whole})
      {
        // Opening with trunc empties the file first, so accept may also meet it empty, besides the
        // cut and the whole form.
        std::ofstream out(Output("a.stats"), std::ios::binary | std::ios::trunc);
        out << *bytes;
        // Closing pushes the buffered bytes to the file before the pause, so that each form can
        // really be seen for a while.
        out.close();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  });
  int promoted = 0;
  // Which form accept meets depends on timing, so the race is tried many times. Each round removes
  // the baseline first; what is read afterwards was then written by this round's run and is not
  // left from an earlier one.
  for (int round = 0; round < 150; ++round)
  {
    ::unlink(Baseline("a.stats").c_str());
    const ToolRun run = Accept({"a.stats"});
    // A refusal is a correct answer when the file was cut at that moment, so only rounds that
    // promoted something are judged.
    if (run.exitStatus != 0) continue;
    ++promoted;
    const std::string baseline = ReadBytes(Baseline("a.stats"));
    const ToolRun show = Kexstats({"show", Baseline("a.stats")});
    ASSERT_EQ(show.exitStatus, 0) << "round " << round << " promoted bytes that do not read as a stats file: " << baseline;
  }
  stop = true;
  // The writer uses stop and both texts by reference, so it has to finish before they go out of
  // scope.
  writer.join();
  // Without this the test would also pass if accept refused every round, and nothing would have
  // been judged.
  EXPECT_GT(promoted, 0) << "the whole file must get through now and then";
}

TEST_F(KexstatsAccept, TakesItsDirectoriesAsEveryRunCommandDoes)
{
  WriteOutput("a.stats", kBase);
  ToolLaunch launch;
  launch.arguments = {"accept", "a.stats"};
  // With neither directory known, both are reported in the same run, each with the option and the
  // variables that would supply it.
  const ToolRun neither = RunTool(launch);
  EXPECT_EQ(neither.exitStatus, 2);
  EXPECT_NE(neither.err.find("no output directory: give --output-dir, set ZUL_PQS_OUT"), std::string::npos) << neither.err;
  EXPECT_NE(neither.err.find("no baseline directory: give --baseline-dir, set KEXStatsTree_InputPath (or ZUL_PQS_IN)"),
            std::string::npos)
      << neither.err;
  // The output directory alone is not enough: accept still ends with 2 and writes no baseline.
  launch.environment = {{"ZUL_PQS_OUT", mDir.File("out")}};
  EXPECT_EQ(RunTool(launch).exitStatus, 2);
  EXPECT_FALSE(std::filesystem::exists(Baseline("a.stats")));

  // The options of status, with a trailing slash: the file comes from there, whatever the
  // variables say, and its path prints normalised.
  std::filesystem::create_directories(mDir.File("other"));
  // Differs from the a.stats in out/, which holds 1.5, so the promoted bytes tell which of the two
  // directories was read. ZUL_PQS_OUT still points to out/, and the option has to win over it.
  const std::string changed = Replaced(kBase, "d|1.5|", "d|2.5|");
  WriteBytes(mDir.File("other/a.stats"), changed);
  launch.arguments = {"accept", "--output-dir", mDir.File("other") + "//", "--baseline-dir", mDir.File("in") + "/", "a.stats"};
  const ToolRun given = RunTool(launch);
  EXPECT_EQ(given.exitStatus, 0) << given.err;
  EXPECT_EQ(ReadBytes(Baseline("a.stats")), changed);
  // The baseline directory was given with a trailing slash, yet the printed path must equal the
  // plain one, with a single slash before the name.
  EXPECT_NE(given.out.find("new       a.stats -> " + Baseline("a.stats") + "\n"), std::string::npos) << given.out;
}
} // namespace
