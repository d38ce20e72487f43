// Tests of the kexstats commands about a whole run (status, review, prune), of the refusal of
// incomplete files, of files compared with themselves, and of a program's own item type loaded
// with --load. Each command runs as its own process; review runs on a real pseudo-terminal.
#include "terminal_session.h"
#include "test_text.h"
#include "tool_runner.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The run fixture most cases start from.
const std::string& kBase = kRunFixtureFile;
// The same with /2 at 2.5.
const std::string kChanged = Replaced(kBase, "d|1.5|", "d|2.5|");
// Reads as kBase's tree, but lacks the end of the root's list and the final line feed.
const std::string kCut = kBase.substr(0, kBase.size() - 2);

// The effective user decides what file permissions allow. Tests that take permissions away with
// chmod skip for root, whom the kernel lets past them, so the failure they wait for would not
// come.
bool RunningAsRoot()
{
  return ::geteuid() == 0;
}

// A rules file that ignores timings and lets the numbers below "box" of mesh* files move by 1.
const char* const kRules = "[[rule]]\nlabel = \"wall time [s]\"\nignore = true\n\n[[rule]]\nfile = \"mesh*\"\nlabel = \"box\"\nabs = 1\n";
// kBase with its first label as a timing.
const std::string kTimed = Replaced(kBase, "s|alpha||", "s|wall time [s]||");

// A run: current files in out/, baselines in in/, named to the tool by the library's
// variables.
class RunFixture : public ::testing::Test, public RunDirectories
{
protected:
  // ExitStatusFollowsTheWorstState also calls this by hand, to get its directories back after
  // removing them.
  void SetUp() override { MakeDirectories(); }
  // The output of a shell command run in the fixture's directory, or "<failed>".
  std::string Shell(const std::string& iCommand) const
  {
    // The result file has an absolute path because the command changes directory before it runs.
    const std::string result = mDir.File("shell.out");
    // The redirections belong to the last command of iCommand, so a command of several parts would
    // have only that part's output compared. Standard error is folded in, so a warning printed by
    // a successful command also makes a comparison fail. The single quotes hold as long as the
    // directory's path has no quote in it.
    if (std::system(("cd '" + mDir.Path() + "' && " + iCommand + " > '" + result + "' 2>&1").c_str()) != 0) return "<failed>";
    return ReadBytes(result);
  }
  // Looks for an interpreter that really runs, not just for a file of that name. Without one the
  // caller skips its parsing checks instead of failing.
  static bool HavePython() { return std::system("python3 -c pass > /dev/null 2>&1") == 0; }

  // Under kRules: timed.stats differs only in its timing, mesh.stats below "box" by 1, and
  // nested.stats as mesh.stats, which no rule covers.
  void WriteRunUnderRules() const
  {
    // The rules file lies among the baselines, where the tool looks for it. Tests that list or
    // prune that directory therefore also show that it is not taken for a baseline.
    WriteBaseline("kexstats.toml", kRules);
    // The timing moves from 1.5 to 1.75, a difference of 0.25 and, relative to the larger number,
    // 0.25 / 1.75 = 0.142857. The rule ignores the label, so the size does not matter.
    WriteOutput("timed.stats", Replaced(kTimed, "1.5", "1.75"));
    WriteBaseline("timed.stats", kTimed);
    for (const char* name : {"mesh.stats", "nested.stats"})
    {
      // The 20 is the second child of "box", the root's third item, so it has the path /3/2. It
      // moves by exactly 1, the limit that the rule for mesh* files allows; nested.stats has the
      // same bytes but a name the pattern does not match.
      WriteOutput(name, Replaced(kBase, "20|", "21|"));
      WriteBaseline(name, kBase);
    }
  }

  // One file of every state: a and "d e" match, b differs, c is new, s is stale, u has an
  // unreadable baseline, cut matches with a cut current file.
  void WriteRunOfEveryState() const
  {
    for (const char* name : {"a.stats", "d e.stats"})
    {
      WriteOutput(name, kBase);
      WriteBaseline(name, kBase);
    }
    WriteOutput("b.stats", kChanged);
    WriteBaseline("b.stats", kBase);
    WriteOutput("c.stats", kBase);
    WriteBaseline("s.stats", kBase);
    WriteOutput("u.stats", kBase);
    // The length is given because the bytes include two zeros, at the first of which a plain C
    // string would end. The literal is split after \x7f because a hex escape takes in every hex
    // digit that follows, and E is one.
    WriteBaseline("u.stats", std::string("\x7f" "ELF\x01\x02\x00\x00 binary", 15));
    WriteOutput("cut.stats", kCut);
    WriteBaseline("cut.stats", kBase);
  }

};

// --- status ---

using KexstatsStatus = RunFixture;

// Pins the whole text of the report, so a change of wording, order or counts in the tool must be
// made here too. The .gitattributes file among the baselines must not show up in it.
TEST_F(KexstatsStatus, OneLinePerFileWithItsStateAndReasonThenTheCounts)
{
  WriteRunOfEveryState();
  WriteBaseline(".gitattributes", "*.stats -text\n");
  const ToolRun run = Kexstats({"status"});
  EXPECT_EQ(run.exitStatus, 2) << "an unreadable file is trouble";
  // The whole fixture file has 72 bytes and the cut one 70, so the missing 2 are the bar that ends
  // the root's list and the line feed. The cut file still reads as the same tree and counts as a
  // match with a warning. The difference of b.stats is 1 / 2.5 = 0.4, which falls in the row from
  // 1e-1 to 1. The counts 3 + 1 + 1 + 1 + 1 make the 7 files.
  EXPECT_EQ(run.out,
            "match      a.stats\n"
            "differ     b.stats: 1 difference (1 number)\n"
            "new        c.stats: no baseline\n"
            "match      cut.stats\n"
            "  warning: current file is cut short: it ends at byte 70, line 7, column 21, where the library's form of the tree it "
            "reads as goes on for 2 more byte(s) (was it written to a full disk or under a file size limit?)\n"
            "match      d e.stats\n"
            "stale      s.stats: no current file\n"
            "unreadable u.stats: baseline: [PQS Stats Baseline Check Error]: __RootOfDataTree__ read faced some file read error\n"
            "number differences by relative size: 1 in 1 file(s)\n"
            "  1e-1 to 1        ######################################## 1\n"
            "labels with the largest number differences:\n"
            "  b.stats /2 (\"alpha\") number: d 2.5 [current] vs d 1.5 [baseline], abs diff 1, rel diff 0.4\n"
            "kexstats status: 7 file(s): 3 match, 1 differ, 1 new, 1 stale, 1 unreadable\n");
  // The stale file is in the report on standard output as well; the hint about prune goes to
  // standard error, apart from the text that a caller may parse.
  EXPECT_EQ(run.err, "kexstats status: warning: 1 stale baseline(s) with no current file (kexstats prune lists them)\n");
}

// One run to build and judge: the files are pairs of name and bytes, written to the current and
// the baseline directory, and the options follow the word status.
struct ExitCase
{
  const char* description;
  std::vector<std::pair<std::string, std::string>> outputs;
  std::vector<std::pair<std::string, std::string>> baselines;
  std::vector<std::string> options;
  int expectedExit;
};

// The ranking is 2 for a file that cannot be judged, 1 for a difference or a new file, and 0
// otherwise. A stale baseline raises the status only with --fail-on-stale. In the last case
// a.stats alone would give 1, but b.stats, whose type x is unknown, makes it 2.
TEST_F(KexstatsStatus, ExitStatusFollowsTheWorstState)
{
  // A cut is judged by the side it is on: a whole current file against a cut baseline differs,
  // while WriteRunOfEveryState has a cut current file that matches. Ten bytes of the fixture file
  // end in "s|a", inside the content "alpha", so that file does not read as a tree at all.
  const ExitCase cases[] = {
    {"all match", {{"a.stats", kBase}}, {{"a.stats", kBase}}, {}, 0},
    {"empty run", {}, {}, {}, 0},
    {"stale alone is a warning", {{"a.stats", kBase}}, {{"a.stats", kBase}, {"s.stats", kBase}}, {}, 0},
    {"stale fails when asked", {{"a.stats", kBase}}, {{"a.stats", kBase}, {"s.stats", kBase}}, {"--fail-on-stale"}, 1},
    {"a difference", {{"a.stats", kChanged}}, {{"a.stats", kBase}}, {}, 1},
    {"a new file", {{"a.stats", kBase}}, {}, {}, 1},
    {"a match on a baseline cut short differs, as in a test", {{"a.stats", kBase}}, {{"a.stats", kCut}}, {}, 1},
    {"an empty current file", {{"a.stats", ""}}, {{"a.stats", kBase}}, {}, 2},
    {"a CRLF baseline", {{"a.stats", kBase}}, {{"a.stats", WithCrlf(kBase)}}, {}, 2},
    {"a file cut inside a content field", {{"a.stats", kBase.substr(0, 10)}}, {{"a.stats", kBase}}, {}, 2},
    {"unreadable beats a difference", {{"a.stats", kChanged}, {"b.stats", "R|\nx|1|||\n"}}, {{"a.stats", kBase}}, {}, 2},
  };
  for (const ExitCase& exit : cases)
  {
    SCOPED_TRACE(exit.description);
    RunFixture::SetUp();
    // The cases share one scratch directory, so both folders are emptied in between. A file left
    // over, such as s.stats, would otherwise be stale in the next case and change its status.
    std::filesystem::remove_all(mDir.File("out"));
    std::filesystem::remove_all(mDir.File("in"));
    RunFixture::SetUp();
    for (const auto& file : exit.outputs) WriteOutput(file.first, file.second);
    for (const auto& file : exit.baselines) WriteBaseline(file.first, file.second);
    std::vector<std::string> arguments{"status"};
    arguments.insert(arguments.end(), exit.options.begin(), exit.options.end());
    const ToolRun run = Kexstats(arguments);
    EXPECT_EQ(run.exitStatus, exit.expectedExit) << run.out << run.err;
  }
}

// Three causes with three remedies: a CRLF file and an unknown type are unreadable, while a
// baseline with altered layout still reads and only differs. The messages must name the remedy,
// because the state alone does not tell a user what to do.
TEST_F(KexstatsStatus, CausesOfUnreadableAndIncompleteFilesAreNamedWithTheirFix)
{
  WriteOutput("crlf.stats", WithCrlf(kBase));
  WriteBaseline("crlf.stats", kBase);
  // The file is well formed, but Group comes from a shared library that this run does not load.
  // KexstatsUserType reads the same bytes with the library loaded.
  WriteOutput("user.stats", "R|\nGroup|g|\n\td|1||||\n");
  WriteBaseline("user.stats", "R|\nGroup|g|\n\td|1||||\n");
  WriteOutput("edited.stats", kBase);
  WriteBaseline("edited.stats", "Run 7|\n\t\ts|alpha||\nd|1.5||\ns|box|\n\td|10||\n\td|20|||\nPickedObject|Face.3|||\n");
  const ToolRun run = Kexstats({"status", "-j", "1"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_TRUE(Contains(run.out, "unreadable crlf.stats: current: current file has CRLF line ends")) << run.out;
  EXPECT_TRUE(Contains(run.out, "'*.stats -text' in .gitattributes")) << run.out;
  EXPECT_TRUE(Contains(run.out, "unreadable user.stats: current: current file holds a type Group has no factory here; if it "
                                "is a program's own type, load the shared library that registers its factory with --load LIB "
                                "(or KEXSTATS_LOAD=LIB)")) << run.out;
  EXPECT_TRUE(Contains(run.out, "differ     edited.stats: the baseline is not in the form the library writes (see the "
                                "warning); kexstats accept writes it again\n"
                                "  warning: baseline file is not in the form the library writes: "
                                "it departs from it at byte 8, line 2, column 1")) << run.out;
}

// Compares a run of one process with a run of eight, over files whose states alternate. Results
// that arrive out of order, or are printed as they arrive, would make the reports differ.
TEST_F(KexstatsStatus, ParallelChecksGiveTheSameReportsInTheSameOrder)
{
  for (int index = 0; index < 40; ++index)
  {
    const std::string name = "f" + std::to_string(index) + ".stats";
    // Five states over 40 files give 8 of each: match, differ, new, stale and unreadable.
    // Neighbouring files have different states, so two results that change places show in the
    // text.
    switch (index % 5)
    {
    case 0: WriteOutput(name, kBase); WriteBaseline(name, kBase); break;
    case 1: WriteOutput(name, kChanged); WriteBaseline(name, kBase); break;
    case 2: WriteOutput(name, kBase); break;
    case 3: WriteBaseline(name, kBase); break;
    case 4: WriteOutput(name, "R|\nx|1|||\n"); WriteBaseline(name, kBase); break;
    }
  }
  const ToolRun one = Kexstats({"status", "-j", "1", "--junit", mDir.File("one.xml")});
  const ToolRun eight = Kexstats({"status", "--jobs=8", "--junit", mDir.File("eight.xml")});
  EXPECT_EQ(one.exitStatus, 2);
  EXPECT_EQ(eight.exitStatus, one.exitStatus);
  EXPECT_EQ(eight.out, one.out);
  EXPECT_TRUE(Contains(one.out, "40 file(s): 8 match, 8 differ, 8 new, 8 stale, 8 unreadable")) << one.out;
  // Only the time of the run may differ, and the two runs may fall in different seconds.
  const auto withoutTime = [](std::string iText, const std::string& iKey, std::size_t iLength) {
    // Cuts the key and what follows it, iLength characters in all, at its first occurrence. For
    // the JUnit report 31 covers the 11 characters of the key and 20 of the value; for JSON 30
    // covers 8 and 22. Without the key the text stays whole.
    const std::size_t at = iText.find(iKey);
    return at == std::string::npos ? iText : iText.erase(at, iLength);
  };
  const char timestamp[] = "timestamp=\"";
  EXPECT_EQ(withoutTime(ReadBytes(mDir.File("eight.xml")), timestamp, 31),
            withoutTime(ReadBytes(mDir.File("one.xml")), timestamp, 31));
  const std::string jsonOne = Kexstats({"status", "-j", "1", "--json"}).out;
  const std::string jsonEight = Kexstats({"status", "-j", "8", "--json"}).out;
  EXPECT_EQ(withoutTime(jsonEight, "\"time\": ", 30), withoutTime(jsonOne, "\"time\": ", 30));
}

// Checks the escaping twice, first by the exact bytes written and then by having Python's own
// parsers read both reports back. The second half catches a report that looks right here but is
// not valid JSON or XML.
TEST_F(KexstatsStatus, JsonAndJunitHoldEveryFileAndParseAsTheirFormats)
{
  WriteRunOfEveryState();
  // A content and a name that must be escaped in JSON and XML.
  const std::string tricky = "Run 7|\ns|<script>&\"'\x01\xC3\xA9||\nd|1.5|||\n";
  // The name holds characters that XML reserves, and the content adds quotes, a control character
  // and two bytes above 0x7F. The name also comes last in the report's order, which the Python
  // check relies on when it takes files[-1].
  WriteOutput("x&<y>.stats", tricky);
  WriteBaseline("x&<y>.stats", "Run 7|\ns|plain||\nd|1.5|||\n");
  const ToolRun json = Kexstats({"status", "--json", "--junit", mDir.File("report.xml")});
  EXPECT_EQ(json.exitStatus, 2);
  EXPECT_TRUE(Contains(json.out, "\"counts\": {\"match\": 3, \"differ\": 2, \"new\": 1, \"stale\": 1, \"unreadable\": 1, \"leftover\": 0, "
                                "\"not in this run\": 0, \"ignored\": 0, \"conflict\": 0}")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"value\": \"<script>&\\\"'\\u0001\\u00C3\\u00A9\"")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"kind\": \"number\", \"labelledPath\": \"/2 (\\\"alpha\\\")\"")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"currentNumber\": 2.5, \"baselineNumber\": 1.5, \"absoluteDelta\": 1")) << json.out;
  const std::string xml = ReadBytes(mDir.File("report.xml"));
  EXPECT_TRUE(Contains(xml, "name=\"x&amp;&lt;y&gt;.stats\"")) << xml;
  // XML 1.0 has no way to hold the control character 01, not even as a reference. The report
  // therefore spells such bytes out as visible text like \x01, and the loop below checks that only
  // printable ASCII and line feeds remain.
  EXPECT_TRUE(Contains(xml, "s &quot;&lt;script&gt;&amp;\\&quot;&#39;\\x01\\xC3\\xA9&quot; [current]")) << xml;
  for (char c : xml) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << static_cast<int>(c);
  // The checks above have run by now, and a failure among them still counts.
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the parsing half is skipped";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(mDir.File("status.json"), std::ios::binary) << json.out;
  EXPECT_EQ(Shell("python3 -c \"import json; d=json.load(open('status.json')); "
                  "v=d['files'][-1]['differences']['differences'][0]['current']['value']; "
                  "print(len(d['files']), sum(d['counts'].values()), v.encode('latin-1') == b'<script>&\\\"\\'\\x01\\xc3\\xa9')\""),
            "8 8 True\n");
  // Of the 8 test cases, 3 are failures (two files that differ and a new one), 1 is an error (the
  // unreadable file) and 1 is skipped (the stale one); the 3 matches carry no mark.
  EXPECT_EQ(Shell("python3 -c \"import xml.etree.ElementTree as E; r=E.parse('report.xml').getroot(); "
                  "print(r.get('tests'), len(r.findall('.//testcase')), len(r.findall('.//failure')), "
                  "len(r.findall('.//error')), len(r.findall('.//skipped')))\""),
            "8 8 3 1 1\n");
}

// However the directories are written, every path prints once, normalised, as the one join
// makes it.
TEST_F(KexstatsStatus, PathsPrintNormalisedWhateverTheDirectoriesEndIn)
{
  // The file differs so that its entry in the JSON has something to report; the status is
  // therefore 1, not 0.
  WriteOutput("a.stats", kChanged);
  WriteBaseline("a.stats", kBase);
  for (const char* slashes : {"/", "//"})
  {
    SCOPED_TRACE(slashes);
    const ToolRun run = Kexstats({"status", "--json", "--output-dir", mDir.File("out") + slashes, "--baseline-dir",
                                  mDir.File("in") + slashes});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.out, "\"current\": \"" + Output("a.stats") + "\"")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\"baseline\": \"" + Baseline("a.stats") + "\"")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\"outputDirectory\": \"" + mDir.File("out") + "\"")) << run.out;
    // Looks through the whole output, so a doubled slash in any field fails the test, not only in
    // the three checked above.
    EXPECT_FALSE(Contains(run.out, "//")) << run.out;
  }
}

// Each directory problem must end with status 2 and name its cause. Otherwise a mistyped path
// could pass for an empty run, which ExitStatusFollowsTheWorstState shows to be a success.
TEST_F(KexstatsStatus, DirectoriesThatCannotBeUsedAreNamed)
{
  WriteOutput("a.stats", kBase);
  struct DirectoryCase
  {
    const char* description;
    std::vector<std::string> arguments;
    const char* expectedError;
  };
  const std::string absent = mDir.File("absent");
  // In the last row the output directory is set to the fixture's baseline directory. Every file
  // would then match itself and the run would pass without having checked anything.
  const DirectoryCase cases[] = {
    {"missing output directory", {"status", "--output-dir", absent}, "kexstats status: cannot list "},
    {"missing baseline directory", {"status", "--baseline-dir", absent}, "kexstats status: cannot list "},
    {"a file as the output directory", {"status", "--output-dir", Output("a.stats")}, "kexstats status: cannot list "},
    {"JUnit report into a missing directory", {"status", "--junit", absent + "/r.xml"}, "cannot write the JUnit report"},
    {"the output directory as the baseline directory", {"status", "--output-dir", mDir.File("in")},
     "is the baseline directory: every file would be compared with itself"},
  };
  for (const DirectoryCase& directory : cases)
  {
    SCOPED_TRACE(directory.description);
    const ToolRun run = Kexstats(directory.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(Contains(run.err, directory.expectedError)) << run.err;
  }
  // Started through RunTool directly, because the fixture's helper would name both directories to
  // the tool. Both complaints must come in one run, so a user does not find the second only after
  // mending the first.
  ToolLaunch launch;
  launch.arguments = {"status"};
  const ToolRun unset = RunTool(launch);
  EXPECT_EQ(unset.exitStatus, 2);
  // One line for each directory, not a line feed written as \n.
  EXPECT_TRUE(Contains(unset.err, "kexstats status: no output directory: give --output-dir, set ZUL_PQS_OUT, or run from a "
                                  "build tree whose tests ran\nkexstats status: no baseline directory: "))
    << unset.err;
}

// --- prune ---

using KexstatsPrune = RunFixture;

// Lists first and deletes second, over the same files. Only a complete stats file with no current
// file may go: a.stats has one, and the three kept files are not complete stats files, whatever
// their names end in.
TEST_F(KexstatsPrune, ListsThenDeletesOnlyStaleStatsFiles)
{
  WriteOutput("a.stats", kBase);
  WriteBaseline("a.stats", kBase);
  WriteBaseline("old one.stats", kBase);
  WriteBaseline("old-cut.stats", kCut);
  WriteBaseline("README", "not a stats file\n");
  WriteBaseline(".gitattributes", "*.stats -text\n");
  // A file cut short, or one that only reads as a tree of a root's content, is no stats file to delete.
  WriteBaseline("notes.txt", "just text|");
  // A stray file of the output directory is no sign that the tests ran.
  WriteOutput("ctest.log", "Start 1: a\n");
  const ToolRun list = Kexstats({"prune"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  // The text "just text|" reads as a root with that content and no children, and lacks only the
  // bar that ends its list and the line feed: 10 bytes and 2 more. That is why prune asks for the
  // complete form and not just for a file that reads.
  EXPECT_EQ(list.out, "kept      README: not a complete stats file: [PQS Stats Baseline Check Error]: __RootOfDataTree__ read "
                      "faced some file read error\n"
                      "kept      notes.txt: not a complete stats file: " + Baseline("notes.txt") +
                        " is cut short: it ends at byte 10, line 1, column 10, where the library's form of the tree it "
                        "reads as goes on for 2 more byte(s) (was it written to a full disk or under a file size limit?)\n"
                      "stale     old one.stats\n"
                      "kept      old-cut.stats: not a complete stats file: " + Baseline("old-cut.stats") +
                        " is cut short: it ends at byte 70, line 7, column 21, where the library's form of the tree it "
                        "reads as goes on for 2 more byte(s) (was it written to a full disk or under a file size limit?)\n"
                      "kexstats prune: 1 stale baseline(s), 3 other file(s) kept (--delete deletes them)\n");
  // Taken after the plain prune, so it also shows that listing deletes nothing: there are 6 names
  // now and 5 after --delete.
  const std::vector<std::string> before = ListDirectory(mDir.File("in"));
  const ToolRun prune = Kexstats({"prune", "--delete"});
  EXPECT_EQ(prune.exitStatus, 0) << prune.err;
  EXPECT_TRUE(Contains(prune.out, "deleted   old one.stats\n")) << prune.out;
  EXPECT_EQ(ListDirectory(mDir.File("in")),
            (std::vector<std::string>{".gitattributes", "README", "a.stats", "notes.txt", "old-cut.stats"}));
  EXPECT_EQ(before.size(), ListDirectory(mDir.File("in")).size() + 1);
}

// With no current file every baseline would look stale, and --delete would empty the directory.
// Prune must refuse when the output directory is empty, holds only other files, or does not exist.
TEST_F(KexstatsPrune, DeletesNothingWithoutAnOutputToCompareWith)
{
  WriteBaseline("a.stats", kBase);
  WriteBaseline("b.stats", kBase);
  for (const char* stray : {"", "ctest.log"})
  {
    // The first round leaves the output directory empty; the second adds a log, which must not
    // count as a sign that the tests ran.
    if (*stray) WriteOutput(stray, "not a stats file|\n");
    const ToolRun empty = Kexstats({"prune", "--delete"});
    EXPECT_EQ(empty.exitStatus, 2) << stray;
    EXPECT_TRUE(Contains(empty.err, "hold no current stats file (have the tests run?)")) << empty.err;
  }
  EXPECT_EQ(ReadBytes(Baseline("b.stats")), kBase);
  const ToolRun missing = Kexstats({"prune", "--delete", "--output-dir", mDir.File("absent")});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_TRUE(Contains(missing.err, "cannot list")) << missing.err;
  EXPECT_EQ(ReadBytes(Baseline("a.stats")), kBase);
}

TEST_F(KexstatsPrune, AStaleBaselineThatIsALinkLosesTheLinkNotItsTarget)
{
  WriteOutput("a.stats", kBase);
  WriteBaseline("a.stats", kBase);
  mDir.Write("shared/linked.stats", kBase);
  // A relative link is resolved from the directory it lies in, so the target is the file in
  // shared/ beside in/. The target is a complete stats file, and therefore the link counts as a
  // stale baseline.
  ASSERT_EQ(::symlink("../shared/linked.stats", Baseline("linked.stats").c_str()), 0);
  const ToolRun prune = Kexstats({"prune", "--delete"});
  EXPECT_EQ(prune.exitStatus, 0) << prune.err;
  EXPECT_EQ(prune.out, "deleted   linked.stats\nkexstats prune: 1 stale baseline(s) deleted, 0 other file(s) kept\n");
  EXPECT_EQ(ListDirectory(mDir.File("in")), std::vector<std::string>{"a.stats"});
  // Other directories may link to the same target, so it must outlive the link.
  EXPECT_EQ(ReadBytes(mDir.File("shared/linked.stats")), kBase);
}

// Deleting a file needs write permission on its directory, not on the file, so the directory is
// made read-only.
TEST_F(KexstatsPrune, AFileThatCannotBeDeletedIsNamed)
{
  if (RunningAsRoot()) GTEST_SKIP() << "root may delete from a read-only directory";
  WriteOutput("a.stats", kBase);
  WriteBaseline("old.stats", kBase);
  ::chmod(mDir.File("in").c_str(), 0555);
  const ToolRun run = Kexstats({"prune", "--delete"});
  ::chmod(mDir.File("in").c_str(), 0755);
  // The permissions are already back at this point, before the first check, so that a failure does
  // not leave a directory that cannot be cleaned up.
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_TRUE(Contains(run.err, "cannot delete " + Baseline("old.stats"))) << run.err;
  EXPECT_EQ(ReadBytes(Baseline("old.stats")), kBase);
}

// --- accept of incomplete files ---

using KexstatsComplete = RunFixture;

// Accept is stricter than status: it takes only the exact bytes the library would write, since a
// flawed baseline would trouble every later run. Each refusal must say why, leave the old
// baseline's bytes alone and leave no other file beside it.
TEST_F(KexstatsComplete, AcceptRefusesEveryFileThatIsNotCompleteSayingWhy)
{
  struct IncompleteCase
  {
    const char* description;
    std::string bytes;
    const char* reason;
  };
  // The second row ends after the complete item d 1.5, at a line end, so nothing but the missing
  // end of the root's list gives it away. The row with bytes after the tree has "more" added,
  // hence 4 bytes.
  const IncompleteCase cases[] = {
    {"cut at the end of the tree", kCut,
     "is cut short: it ends at byte 70, line 7, column 21, where the library's form of the tree it reads as goes on for 2 more "
     "byte(s)"},
    {"cut after a child", kBase.substr(0, kBase.find("s|box|")), "is cut short"},
    {"CRLF line ends", WithCrlf(kBase), "has CRLF line ends"},
    {"bytes after the tree", kBase + "more", "has 4 byte(s) after the end of its tree"},
    {"indented by hand", "Run 7|\n  s|alpha|||\n", "is not in the form the library writes"},
    {"not a stats file", "R|\nx|1|||\n", "does not read as a stats file"},
  };
  // A complete baseline unlike every case, so that any write to it would show.
  const std::string old = "Old|\ns|old|||\n";
  for (const IncompleteCase& incomplete : cases)
  {
    SCOPED_TRACE(incomplete.description);
    WriteOutput("p.stats", incomplete.bytes);
    WriteBaseline("p.stats", old);
    const ToolRun run = Kexstats({"accept", "p.stats"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(Contains(run.err, Output("p.stats") + " " + incomplete.reason)) << run.err;
    EXPECT_EQ(ReadBytes(Baseline("p.stats")), old);
    EXPECT_EQ(ListDirectory(mDir.File("in")), std::vector<std::string>{"p.stats"}) << "no temporary file is left";
  }
  // The same name with complete bytes goes through, so the refusals above came from the content
  // and not from the setup.
  WriteOutput("p.stats", kBase);
  EXPECT_EQ(Kexstats({"accept", "p.stats"}).exitStatus, 0);
  EXPECT_EQ(ReadBytes(Baseline("p.stats")), kBase);
}

TEST_F(KexstatsComplete, AcceptAllSkipsOtherFilesButRefusesAnIncompleteStatsFile)
{
  WriteOutput("good.stats", kBase);
  WriteOutput("log.txt", "not a stats file\n");
  for (const std::string& incomplete : {kCut, WithCrlf(kBase)})
  {
    WriteOutput("part.stats", incomplete);
    const ToolRun refused = Kexstats({"accept", "--all"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_TRUE(Contains(refused.err, Output("part.stats") + (incomplete == kCut ? " is cut short" : " has CRLF line ends")))
      << refused.err;
    EXPECT_TRUE(Contains(refused.err, "nothing was promoted")) << refused.err;
    // The list is empty, so good.stats was not copied before part.stats was found to be
    // incomplete.
    EXPECT_EQ(ListDirectory(mDir.File("in")), std::vector<std::string>{});
  }
  std::filesystem::remove(Output("part.stats"));
  const ToolRun accepted = Kexstats({"accept", "--all"});
  EXPECT_EQ(accepted.exitStatus, 0) << accepted.err;
  EXPECT_TRUE(Contains(accepted.out, "skipped   log.txt (not a stats file)\nnew       good.stats")) << accepted.out;
  EXPECT_EQ(ListDirectory(mDir.File("in")), std::vector<std::string>{"good.stats"});
}

// The check command passes here with a warning, while status calls the same pair a difference.
// Check gives the library's verdict on the two trees, which are equal, and the missing 2 bytes
// change only the form.
TEST_F(KexstatsComplete, CheckWarnsAboutABaselineThatIsNotComplete)
{
  WriteOutput("p.stats", kBase);
  WriteBaseline("p.stats", kCut);
  const ToolRun run = Kexstats({"check", Output("p.stats"), Baseline("p.stats")});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "kexstats check: warning: the baseline " + Baseline("p.stats") +
                       " is cut short: it ends at byte 70, line 7, column 21, where the library's form of the tree it reads as "
                       "goes on for 2 more byte(s) (was it written to a full disk or under a file size limit?)\n");
}

TEST_F(KexstatsComplete, CrlfFileIsNamedAsSuchWithItsFixAndTheCarriageReturnEscaped)
{
  WriteOutput("p.stats", WithCrlf(kBase));
  const ToolRun run = Kexstats({"show", Output("p.stats")});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_TRUE(Contains(run.err, Output("p.stats") + " has CRLF line ends")) << run.err;
  EXPECT_TRUE(Contains(run.err, "'*.stats -text' in .gitattributes")) << run.err;
  // A raw carriage return would send the cursor back to the start of the line, and the rest of the
  // message would overwrite its beginning.
  EXPECT_FALSE(Contains(run.err, "\r")) << "a carriage return of the file reaches the terminal";
}

// Such a comparison always matches and so proves nothing. The file is given by its own name,
// through a link and by a roundabout path, so comparing the two names as text would miss two of
// the three.
TEST_F(KexstatsComplete, ComparingAFileWithItselfIsRefused)
{
  WriteOutput("p.stats", kBase);
  std::filesystem::create_symlink(Output("p.stats"), mDir.File("link.stats"));
  const std::vector<std::string> otherNames{Output("p.stats"), mDir.File("link.stats"), mDir.File("out/../out/p.stats")};
  for (const char* command : {"check", "diff"})
    for (const std::string& other : otherNames)
    {
      SCOPED_TRACE(std::string(command) + " with " + other);
      const ToolRun run = Kexstats({command, Output("p.stats"), other});
      EXPECT_EQ(run.exitStatus, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(Contains(run.err, "are the same file")) << run.err;
    }
}

// --- a program's own item type ---

using KexstatsUserType = RunFixture;

// Runs each command twice, without and with the library that registers Group. Without it the
// command must fail and point to --load; with it the command must do its normal work.
TEST_F(KexstatsUserType, EveryCommandReadsItWithTheLibraryLoaded)
{
  const std::string grouped = "R|\nGroup|g|\n\td|1||||\n";
  const std::string changed = "R|\nGroup|g|\n\td|2||||\n";
  WriteOutput("g.stats", grouped);
  WriteBaseline("g.stats", changed);
  const std::string load = std::string("--load=") + KEXSTATS_GROUP_TYPE_PATH;
  struct CommandCase
  {
    std::vector<std::string> arguments;
    int expectedExit;
    const char* expectedOut;
  };
  // Accept comes last because it replaces the baseline, and the commands before it need the two
  // files to differ, d 1 against d 2.
  const CommandCase cases[] = {
    {{"show", Output("g.stats")}, 0, "/1 Group \"g\""},
    // A program's type keeps the base comparison: its children are compared.
    {{"check", Output("g.stats"), Baseline("g.stats")}, 1, "does NOT match"},
    {{"diff", Output("g.stats"), Baseline("g.stats")}, 1, "/1/1 number: d 1 [current] vs d 2 [baseline]"},
    {{"status"}, 1, "differ     g.stats: 1 difference (1 number)"},
    {{"accept", "g.stats"}, 0, "changed   g.stats"},
  };
  for (const CommandCase& command : cases)
  {
    SCOPED_TRACE(command.arguments[0]);
    // For accept, this failed run must also leave the baseline alone: the run with the library
    // below still reports it as changed.
    const ToolRun without = Kexstats(command.arguments);
    EXPECT_NE(without.exitStatus, 0);
    EXPECT_TRUE(Contains(without.out + without.err, "type Group has no factory here")) << without.out << without.err;
    EXPECT_TRUE(Contains(without.out + without.err, "--load LIB")) << without.out << without.err;
    std::vector<std::string> arguments{load};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    const ToolRun with = Kexstats(arguments);
    EXPECT_EQ(with.exitStatus, command.expectedExit) << with.err;
    EXPECT_TRUE(Contains(with.out, command.expectedOut)) << with.out;
  }
  EXPECT_EQ(ReadBytes(Baseline("g.stats")), grouped);

  ToolLaunch fromVariable;
  fromVariable.arguments = {"show", Output("g.stats")};
  // The variable holds several libraries parted by colons. The second one would supply the type,
  // but the first does not load, and the tool stops instead of going on with what it has.
  fromVariable.environment = {{"KEXSTATS_LOAD", std::string("/nonexistent/first.so:") + KEXSTATS_GROUP_TYPE_PATH}};
  const ToolRun variable = RunTool(fromVariable);
  EXPECT_EQ(variable.exitStatus, 2) << "a library that does not load stops the tool";
  EXPECT_TRUE(Contains(variable.err, "kexstats: cannot load /nonexistent/first.so: ")) << variable.err;
  fromVariable.environment = {{"KEXSTATS_LOAD", KEXSTATS_GROUP_TYPE_PATH}};
  EXPECT_EQ(RunTool(fromVariable).exitStatus, 0);
  // The option is the last word, so nothing is left to be its value.
  const ToolRun noValue = Kexstats({"show", Output("g.stats"), "--load"});
  EXPECT_EQ(noValue.exitStatus, 2);
  EXPECT_TRUE(Contains(noValue.err, "option --load needs a value")) << noValue.err;
}

// A type whose own IsSameAs compares its content ("Strict"): the library's check, status and
// diff give the one verdict of that IsSameAs, with and without options.
TEST_F(KexstatsUserType, CheckStatusAndDiffAgreeOnATypeThatComparesItsOwnContent)
{
  const std::string load = std::string("--load=") + KEXSTATS_STRICT_TYPE_PATH;
  struct Case
  {
    const char* what;
    std::string current;
    std::string baseline;
    std::vector<std::string> diffOptions;
    bool libraryPasses; // check and status, which take no options
    bool diffPasses;
    const char* diffLine; // in diff's output, "" for none
  };
  // Check and status take no tolerance or ignored path here, so they fail wherever the trees
  // differ. The numbers 1 and 1.5 are 0.5 apart, within the tolerance of 1, so diff alone passes
  // that row. The contents "a" and "b" are no numbers, and only --ignore on their path lets them
  // through.
  const Case cases[] = {
    {"no option, equal", "R|\nStrict|a|||\n", "R|\nStrict|a|||\n", {}, true, true, ""},
    {"no option, the content differs", "R|\nStrict|a|||\n", "R|\nStrict|b|||\n", {}, false, false,
     "/1 content: Strict \"a\" [current] vs Strict \"b\" [baseline]\n"},
    {"a tolerance does not let a content through", "R|\nStrict|a|\n\td|1||||\n", "R|\nStrict|b|\n\td|1.5||||\n",
     {"--abs-tol", "1"}, false, false, "/1 content: Strict \"a\" [current] vs Strict \"b\" [baseline]\n"},
    {"a tolerance lets a number below it through", "R|\nStrict|a|\n\td|1||||\n", "R|\nStrict|a|\n\td|1.5||||\n",
     {"--abs-tol", "1"}, false, true, ""},
    {"an ignored path lets the content through", "R|\nStrict|a|||\n", "R|\nStrict|b|||\n", {"--ignore", "/1"}, false,
     true, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    WriteOutput("t.stats", c.current);
    WriteBaseline("t.stats", c.baseline);
    const ToolRun check = Kexstats({load, "check", Output("t.stats"), Baseline("t.stats")});
    EXPECT_EQ(check.exitStatus, c.libraryPasses ? 0 : 1) << check.out << check.err;
    const ToolRun status = Kexstats({load, "status", "-j", "2"});
    EXPECT_EQ(status.exitStatus, c.libraryPasses ? 0 : 1) << status.out << status.err;
    EXPECT_TRUE(Contains(status.out, c.libraryPasses ? "match      t.stats" : "differ     t.stats")) << status.out;
    std::vector<std::string> diff{load, "diff"};
    // The row's options go between the command and the two files, so one call serves rows with and
    // without them.
    diff.insert(diff.end(), c.diffOptions.begin(), c.diffOptions.end());
    diff.insert(diff.end(), {Output("t.stats"), Baseline("t.stats")});
    const ToolRun differences = Kexstats(diff);
    EXPECT_EQ(differences.exitStatus, c.diffPasses ? 0 : 1) << differences.out << differences.err;
    EXPECT_TRUE(Contains(differences.out, c.diffLine)) << differences.out;
  }
}

// --- the rules file and variant baselines ---

using KexstatsRules = RunFixture;


// Follows the three files of WriteRunUnderRules through status, diff, prune and accept. Accept
// must come last, since it replaces the baselines that the other commands compare with.
TEST_F(KexstatsRules, StatusJudgesTheWholeTreeUnderTheRulesAndNamesEachRule)
{
  WriteRunUnderRules();
  const ToolRun run = Kexstats({"status", "-j", "2"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out,
            "match      mesh.stats: 1 let through\n"
            "  let through: /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff "
            "0.047619047619047616 (below a typed item: not compared by the library's check) (let through by the rule at "
            "kexstats.toml:5)\n"
            "differ     nested.stats: 1 difference (1 number), 1 not compared by the library's check\n"
            "  note: the library's check alone would have passed: what fails lies where it does not look (below an s, d or "
            "PickedObject item, or in a content); compare = \"library\" judges as it does\n"
            "match      timed.stats: 1 let through\n"
            "  note: the library's check alone would have failed: the options and rules let through what it fails on\n"
            "  let through: /2 (\"wall time [s]\") number: d 1.75 [current] vs d 1.5 [baseline], abs diff 0.25, rel diff "
            "0.14285714285714285 (let through by the rule at kexstats.toml:1)\n"
            // Only the number difference that counts is in the histogram, not those let through.
            "number differences by relative size: 1 in 1 file(s)\n"
            "  1e-2 to 1e-1     ######################################## 1\n"
            "labels with the largest number differences:\n"
            "  nested.stats /3/2 (\"box\") number: d 21 [current] vs d 20 [baseline], abs diff 1, rel diff "
            "0.047619047619047616 (below a typed item: not compared by the library's check)\n"
            "kexstats status: 3 file(s): 2 match, 1 differ, 0 new, 0 stale, 0 unreadable\n");
  EXPECT_EQ(run.err, "") << "the rules file is no stale baseline";
  // The library's check does not look below an s item, so the changed 21 under "box" no longer
  // fails nested.stats. It is still listed as a difference, but the file matches. The status of 0
  // also shows that the timing rule goes on working in this mode.
  const ToolRun library = Kexstats({"status", "--compare", "library"});
  EXPECT_EQ(library.exitStatus, 0) << library.out;
  EXPECT_TRUE(Contains(library.out, "match      nested.stats: 1 difference (1 number), 1 not compared by the library's check\n"))
      << library.out;
  const ToolRun json = Kexstats({"status", "--json"});
  EXPECT_TRUE(Contains(json.out, "\"allowedBy\": \"rule\", \"rule\": \"kexstats.toml:1\"")) << json.out;
  const ToolRun diff = Kexstats({"diff", Output("timed.stats"), Baseline("timed.stats")});
  EXPECT_EQ(diff.exitStatus, 0) << "diff reads the rules beside the baseline";
  EXPECT_EQ(diff.out, "let through: /2 (\"wall time [s]\") number: d 1.75 [current] vs d 1.5 [baseline], abs diff 0.25, "
                      "rel diff 0.14285714285714285 (let through by the rule at kexstats.toml:1)\n"
                      "kexstats diff: no differences; 1 let through by the options and rules\n");
  EXPECT_EQ(Kexstats({"prune"}).out, "kexstats prune: 0 stale baseline(s), 0 other file(s) kept\n");
  const ToolRun accepted = Kexstats({"accept", "--all"});
  // Accept goes by the bytes, not by the verdict: the two files that match under the rules are
  // promoted as well, because their bytes differ from the baseline.
  EXPECT_EQ(accepted.out, "changed   mesh.stats -> " + Baseline("mesh.stats") + ": 1 let through\n"
                          "changed   nested.stats -> " + Baseline("nested.stats") +
                          ": 1 difference (1 number), 1 not compared by the library's check\n"
                          "changed   timed.stats -> " + Baseline("timed.stats") + ": 1 let through\n"
                          "kexstats accept: 3 promoted, 0 unchanged\n");
}

TEST_F(KexstatsRules, ARulesFileThatCannotBeUsedStopsEveryCommandThatJudges)
{
  WriteBaseline("kexstats.toml", "[[rule]]\nlabel = \"box\"\nabs = \"1\"\n");
  WriteOutput("a.stats", kBase);
  WriteBaseline("a.stats", kBase);
  const std::string message = "the rules file cannot be used: " + Baseline("kexstats.toml") +
                              ":3:1: abs needs a finite number of at least 0, such as 1e-9\n";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"status"}, {"report", "--html", mDir.File("r.html")}, {"diff", Output("a.stats"), Baseline("a.stats")}})
  {
    SCOPED_TRACE(command[0]);
    const ToolRun run = Kexstats(command);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "kexstats " + command[0] + ": " + message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Kexstats({"check", Output("a.stats"), Baseline("a.stats")}).exitStatus, 0) << "check is the library's alone";
}

// The steps build on each other. The variant is first compared with, then kept by prune, then
// removed by an accept that makes it needless, and at last written anew by an accept that needs
// it.
TEST_F(KexstatsRules, AVariantIsComparedWithWhereItExistsAndAcceptedOnlyWhenItDiffers)
{
  WriteOutput("v.stats", kChanged);
  WriteBaseline("v.stats", kBase);
  WriteBaseline("v.gcc.stats", kChanged);
  const ToolRun generic = Kexstats({"status"});
  // Without --variant the tool uses the generic baseline, so the current 2.5 differs from 1.5 even
  // though v.gcc.stats holds 2.5.
  EXPECT_EQ(generic.exitStatus, 1);
  EXPECT_TRUE(Contains(generic.out, "differ     v.stats: 1 difference (1 number)\n")) << generic.out;
  EXPECT_FALSE(Contains(generic.out, "v.gcc.stats")) << "a variant of a current file is never stale";
  const ToolRun variant = Kexstats({"status", "--variant", "gcc"});
  EXPECT_EQ(variant.exitStatus, 0) << variant.out;
  EXPECT_EQ(variant.out, "match      v.stats\n  baseline: the variant gcc\n"
                         "kexstats status: 1 file(s): 1 match, 0 differ, 0 new, 0 stale, 0 unreadable\n");
  EXPECT_TRUE(Contains(Kexstats({"status", "--json", "--variant", "gcc"}).out, "\"baselineVariant\": \"gcc\"")) << "JSON";
  // The variant becomes part of a file name, and a slash in it would lead to another directory.
  EXPECT_EQ(Kexstats({"status", "--variant", "a/b"}).exitStatus, 2);
  EXPECT_EQ(Kexstats({"prune", "--delete"}).exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(Baseline("v.gcc.stats"))) << "prune keeps the variants of current files";

  // The current file now equals the generic baseline, so accepting it for gcc writes nothing and
  // deletes the variant. A variant left in place would still hold 2.5 and make the next gcc run
  // differ.
  WriteOutput("v.stats", kBase);
  const ToolRun same = Kexstats({"accept", "--variant", "gcc", "v.stats"});
  EXPECT_EQ(same.exitStatus, 0) << same.err;
  EXPECT_EQ(same.out, "unchanged v.stats -> " + Baseline("v.stats") + " (" + Baseline("v.gcc.stats") +
                        " removed: the generic baseline holds the same)\nkexstats accept: 0 promoted, 1 unchanged\n");
  EXPECT_FALSE(std::filesystem::exists(Baseline("v.gcc.stats")));
  WriteOutput("v.stats", kChanged);
  const ToolRun differs = Kexstats({"accept", "--variant", "gcc", "v.stats"});
  // The state is "new" because the accept before this one removed the variant. The generic
  // baseline keeps its 1.5, so other variants are not affected.
  EXPECT_EQ(differs.out, "new       v.stats -> " + Baseline("v.gcc.stats") + "\nkexstats accept: 1 promoted, 0 unchanged\n");
  EXPECT_EQ(ReadBytes(Baseline("v.gcc.stats")), kChanged);
  EXPECT_EQ(ReadBytes(Baseline("v.stats")), kBase);
  WriteBaseline("kexstats.toml", kRules);
  WriteOutput("kexstats.toml", kRules);
  EXPECT_FALSE(Contains(Kexstats({"accept", "--all"}).out, "kexstats.toml")) << "the rules file is never a current file";
}

// A variant follows the current file of its generic name: gone.gcc.stats is stale because there is
// no gone.stats among the outputs, while both variants of v.stats stay. The redundant one is
// pointed out, but --delete leaves it for the user to remove.
TEST_F(KexstatsRules, PruneListsRedundantVariantsAndDeletesNoVariantOfACurrentFile)
{
  WriteOutput("v.stats", kChanged);
  WriteBaseline("v.stats", kBase);
  WriteBaseline("v.gcc.stats", kBase);     // the generic baseline's bytes: redundant
  WriteBaseline("v.clang.stats", kChanged); // a variant of a current file
  WriteBaseline("gone.stats", kBase);       // no current file, nor its variant
  WriteBaseline("gone.gcc.stats", kBase);
  const std::string listing = "stale     gone.gcc.stats\nstale     gone.stats\n"
                              "redundant v.gcc.stats: holds the bytes of v.stats, so it changes no check and can be deleted\n";
  const ToolRun list = Kexstats({"prune"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(list.out, listing + "kexstats prune: 2 stale baseline(s), 0 other file(s) kept (--delete deletes them), 1 redundant "
                                "variant(s)\n");
  const ToolRun pruned = Kexstats({"prune", "--delete"});
  EXPECT_EQ(pruned.exitStatus, 0) << pruned.err;
  EXPECT_EQ(ListDirectory(mDir.File("in")), (std::vector<std::string>{"v.clang.stats", "v.gcc.stats", "v.stats"}));
}

// --- review, on a pseudo-terminal ---

using KexstatsReview = RunFixture;

const char* const kPrompt = "accept (a), skip (s), view the whole file (v), quit (q)? ";

// Of the four files a.stats matches and is not offered, so the count runs to 3. The three that
// remain get one answer each: b.stats is accepted, c.stats skipped and d.stats left by quitting.
TEST_F(KexstatsReview, AcceptsSkipsViewsAndQuitsAsTypedAtTheTerminal)
{
  WriteOutput("a.stats", kBase);
  WriteBaseline("a.stats", kBase);
  WriteOutput("b.stats", kChanged);
  WriteBaseline("b.stats", kBase);
  WriteOutput("c.stats", kBase);
  WriteOutput("d.stats", kChanged);
  WriteBaseline("d.stats", kBase);
  TerminalSession session({"review", "-j", "2"}, Environment());
  ASSERT_TRUE(session.WaitFor("[1/3] differ b.stats: 1 difference (1 number)\n"
                              "/2 (\"alpha\") number: d 2.5 [current] vs d 1.5 [baseline], abs diff 1, rel diff 0.4\n")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt)) << session.Screen();
  // One key answers, with no Enter; a line feed alone asks nothing.
  session.Type("w");
  ASSERT_TRUE(session.WaitFor("w\nplease answer a, s, v or q\n")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt));
  // The line feed is ignored and the v behind it answers, so a user who presses Enter out of habit
  // does not get a complaint.
  session.Type("\nv");
  ASSERT_TRUE(session.WaitFor("/ root \"Run 7\"\n  /1 s \"alpha\"\n  /2 d 2.5\n")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt));
  session.Type("a");
  ASSERT_TRUE(session.WaitFor("accepted b.stats -> " + Baseline("b.stats") + "\n")) << session.Screen();
  // A new file shows its content at once.
  ASSERT_TRUE(session.WaitFor("[2/3] new c.stats: no baseline\nthere is no baseline yet; the current file:\n"
                              "/ root \"Run 7\"\n  /1 s \"alpha\"\n  /2 d 1.5\n"))
    << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt));
  session.Type("s");
  ASSERT_TRUE(session.WaitFor("[3/3] differ d.stats")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt));
  session.Type("q");
  // Quitting counts the file in question as not reviewed, so the three numbers add up to the 3
  // files offered.
  ASSERT_TRUE(session.WaitFor("kexstats review: 1 accepted, 1 skipped, 1 not reviewed")) << session.Screen();
  // Files left unaccepted are no failure: the status tells whether the review itself worked,
  // unlike that of the status command.
  EXPECT_EQ(session.Finish(), 0) << session.Screen();
  EXPECT_EQ(ReadBytes(Baseline("b.stats")), kChanged);
  EXPECT_FALSE(std::filesystem::exists(Baseline("c.stats")));
  EXPECT_EQ(ReadBytes(Baseline("d.stats")), kBase);
}

// The same in tmux, as a person's terminal runs it: single keys, and the terminal's settings
// put back when the review ends.
TEST_F(KexstatsReview, AnswersOnSingleKeysInTmuxAndPutsTheTerminalBack)
{
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed (.ci/install-deps.sh installs it)";
  WriteOutput("b.stats", kChanged);
  WriteBaseline("b.stats", kBase);
  WriteOutput("c.stats", kBase);
  // After the review the same shell prints the exit status and then the terminal's line mode. The
  // "--" keeps grep from taking the pattern, which starts with a dash, for an option, and the
  // optional dash shows whether the mode is off. The sleep keeps the pane open while the test
  // reads it.
  const std::string command = "ZUL_PQS_OUT='" + mDir.File("out") + "' KEXStatsTree_InputPath='" + mDir.File("in") + "' " +
                              KEXSTATS_TOOL_PATH + " review; echo \"review ended $?\"; stty -a | grep -o -- '-\\?icanon'; sleep 60";
  TmuxSession tmux(command);
  // A pane's lines come without their trailing blanks.
  ASSERT_TRUE(tmux.WaitFor("quit (q)?")) << tmux.Screen();
  tmux.Keys("a");
  ASSERT_TRUE(tmux.WaitFor("accepted b.stats")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("[2/2] new c.stats: no baseline")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("  /2 d 1.5")) << tmux.Screen();
  tmux.Keys("q");
  ASSERT_TRUE(tmux.WaitFor("review ended 0")) << tmux.Screen();
  // Line editing is on again: "icanon", not "-icanon".
  ASSERT_TRUE(tmux.WaitFor("review ended 0\nicanon")) << tmux.Screen();
  EXPECT_EQ(ReadBytes(Baseline("b.stats")), kChanged);
  EXPECT_FALSE(std::filesystem::exists(Baseline("c.stats")));
}

// Review offers what status says differs under the rules, and accepts into the variant.
TEST_F(KexstatsReview, OffersWhatTheRulesFailAndAcceptsIntoTheVariant)
{
  // Under the rules mesh.stats and timed.stats match, so only nested.stats is offered, as 1 of 1.
  WriteRunUnderRules();
  TerminalSession session({"review", "--variant", "gcc"}, Environment());
  ASSERT_TRUE(session.WaitFor("[1/1] differ nested.stats: 1 difference (1 number), 1 not compared by the library's check\n"
                              "  note: the library's check alone would have passed"))
    << session.Screen();
  ASSERT_TRUE(session.WaitFor("/3/2 (\"box\") number: d 21 [current] vs d 20 [baseline]")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt));
  session.Type("a");
  ASSERT_TRUE(session.WaitFor("accepted nested.stats -> " + Baseline("nested.gcc.stats") + "\n")) << session.Screen();
  ASSERT_TRUE(session.WaitFor("kexstats review: 1 accepted, 0 skipped, 0 not reviewed")) << session.Screen();
  EXPECT_EQ(session.Finish(), 0) << session.Screen();
  // There was no gcc variant, so the review compared with the generic baseline but wrote a new
  // file beside it. The generic one must keep its 20.
  EXPECT_EQ(ReadBytes(Baseline("nested.stats")), kBase);
  EXPECT_EQ(ReadBytes(Baseline("nested.gcc.stats")), Replaced(kBase, "20|", "21|"));
}

TEST_F(KexstatsReview, AnIncompleteFileIsRefusedAndTheEndOfInputQuits)
{
  // Takes off the bar that ends the root's list and the line feed, as kCut does for the unchanged
  // file. The number still differs, so the review offers the file, and only accepting it fails.
  const std::string cutChanged = kChanged.substr(0, kChanged.size() - 2);
  WriteOutput("b.stats", cutChanged);
  WriteBaseline("b.stats", kBase);
  WriteOutput("c.stats", kBase);
  TerminalSession session({"review"}, Environment());
  ASSERT_TRUE(session.WaitFor("[1/2] differ b.stats")) << session.Screen();
  ASSERT_TRUE(session.WaitFor("  warning: current file is cut short")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt));
  session.Type("a");
  ASSERT_TRUE(session.WaitFor("not accepted: " + Output("b.stats") + " is cut short")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(Baseline("b.stats") + " is left as it was\n")) << session.Screen();
  ASSERT_TRUE(session.WaitFor(kPrompt));
  // Control-D, which stands for the end of input at a terminal.
  session.Type("\x04");
  // Two files were offered but the counts add up to 1: the refused file is neither accepted nor
  // skipped, and only the one left open counts as not reviewed.
  ASSERT_TRUE(session.WaitFor("kexstats review: 0 accepted, 0 skipped, 1 not reviewed")) << session.Screen();
  EXPECT_EQ(session.Finish(), 2) << "a refused accept is reported in the exit status";
  EXPECT_EQ(ReadBytes(Baseline("b.stats")), kBase);
  EXPECT_EQ(ListDirectory(mDir.File("in")), std::vector<std::string>{"b.stats"});
}

// Kexstats() runs the tool without a terminal, as a script or a build server would. The review
// must refuse at once instead of waiting for an answer that cannot come, and must write nothing.
TEST_F(KexstatsReview, WithoutATerminalItRefusesAndPointsToAccept)
{
  WriteOutput("c.stats", kBase);
  const ToolRun run = Kexstats({"review"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "kexstats review: needs a terminal")) << run.err;
  EXPECT_TRUE(Contains(run.err, "kexstats accept NAME...")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Baseline("c.stats")));
}

// --- bad input for every command of a run ---

using KexstatsBadInput = RunFixture;

TEST_F(KexstatsBadInput, AHugeFileWithASpaceInItsNameIsReadWhole)
{
  // 20 MB in one content: read and compared whole.
  const std::string huge = "Huge|\ns|" + std::string(20 * 1024 * 1024, 'h') + "|||\n";
  WriteOutput("huge file.stats", huge);
  WriteBaseline("huge file.stats", huge);
  const ToolRun run = Kexstats({"status"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "match      huge file.stats\nkexstats status: 1 file(s): 1 match, 0 differ, 0 new, 0 stale, 0 unreadable\n");
}

// Exercises a failed write for any user: unlike the tests with chmod, this one need not skip for
// root.
TEST_F(KexstatsBadInput, ADirectoryNobodyMayWriteInLeavesNothingPromotedOrHalfWritten)
{
  WriteOutput("p.stats", kBase);
  // Not even root creates files in /proc.
  ToolLaunch launch;
  launch.arguments = {"accept", "p.stats"};
  // Names the directories itself, because the baseline directory must be /proc and not the
  // fixture's own.
  launch.environment = {{"ZUL_PQS_OUT", mDir.File("out")}, {"KEXStatsTree_InputPath", "/proc"}};
  const ToolRun run = RunTool(launch);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_TRUE(Contains(run.err, "/proc/p.stats is left as it was")) << run.err;
  EXPECT_FALSE(std::filesystem::exists("/proc/p.stats"));
  // No temporary file may turn up beside the current file either.
  EXPECT_EQ(ListDirectory(mDir.File("out")), std::vector<std::string>{"p.stats"});
}

TEST_F(KexstatsBadInput, FilesAndDirectoriesWithoutPermissionGiveAClearMessageAndChangeNothing)
{
  if (RunningAsRoot()) GTEST_SKIP() << "root reads and writes past file permissions";
  WriteOutput("locked.stats", kBase);
  WriteBaseline("locked.stats", kBase);
  ::chmod(Output("locked.stats").c_str(), 0);
  const ToolRun locked = Kexstats({"status"});
  ::chmod(Output("locked.stats").c_str(), 0644);
  // The file's permissions are back by now; the second half needs them, since it writes the same
  // file again.
  EXPECT_EQ(locked.exitStatus, 2);
  EXPECT_TRUE(Contains(locked.out, "unreadable locked.stats: current: cannot open " + Output("locked.stats"))) << locked.out;

  // New content, so that accept has something to write; with equal files there would be nothing to
  // promote.
  WriteOutput("locked.stats", kChanged);
  ::chmod(mDir.File("in").c_str(), 0555);
  const ToolRun accept = Kexstats({"accept", "locked.stats"});
  ::chmod(mDir.File("in").c_str(), 0755);
  // Only the directory was made read-only, while the baseline itself could still be written. That
  // accept fails all the same shows that it does not write over the old file in place, which could
  // leave half a baseline behind.
  EXPECT_EQ(accept.exitStatus, 2);
  EXPECT_TRUE(Contains(accept.err, Baseline("locked.stats") + " is left as it was")) << accept.err;
  EXPECT_EQ(ReadBytes(Baseline("locked.stats")), kBase);
  EXPECT_EQ(ListDirectory(mDir.File("in")), std::vector<std::string>{"locked.stats"});
}
} // namespace
