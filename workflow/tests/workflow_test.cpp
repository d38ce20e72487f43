// Tests of the workflow's rules, each of which has its one home here: directories and the path
// join, reading a file once and parsing those bytes, completeness, promotion, the pair check's
// verdict and the display of outcomes.
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreePairCheck.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeStatsFile.h"

#include "KEXStatsTreeCompleteFileCheck.h"

#include "child_process.h"
#include "corpus_files.h"
#include "cout_capture.h"
#include "scratch_dir.h"
#include "test_text.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
namespace workflow = kexstats::workflow;
using workflow::OutcomeKind;

// These 44 bytes in four lines are what the byte, line and column numbers expected below are
// counted from, so a change here moves them. The item d is a child of s, and PickedObject is a
// sibling of s.
const std::string kStats = "Demo|\ns|a|\n\td|1.5|||\nPickedObject|Face.3|||\n";

// Trailing and repeated slashes go, but the root keeps its one slash. An empty directory gives the
// bare name, since a slash put before it would point at the root; a leading "./" stays.
TEST(WorkflowPaths, OneJoinWithNormalisedDirectories)
{
  const struct
  {
    const char* directory;
    const char* joined;
  } cases[] = {
    {"out", "out/p.stats"},   {"out/", "out/p.stats"},       {"out//", "out/p.stats"},
    {"a//b///c", "a/b/c/p.stats"}, {"/", "/p.stats"},        {"//", "/p.stats"},
    {"", "p.stats"},          {"./out", "./out/p.stats"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.joined, workflow::JoinPath(c.directory, "p.stats")) << c.directory;
}

// The output and baseline directories are settled separately, each with its path, its source and a
// text on its origin. The path is normalised while the origin keeps what was typed: "o/" gives the
// path "o" and the origin "ZUL_PQS_OUT=o/".
TEST(WorkflowPaths, DirectoriesComeFromTheOptionsElseFromTheLibrarysVariablesSayingWhence)
{
  struct Case
  {
    const char* what;
    const char* output;   // ZUL_PQS_OUT
    const char* input;    // KEXStatsTree_InputPath
    const char* zulInput; // ZUL_PQS_IN
    // Each directory is followed by the name of the option that gave it, which the origin repeats.
    workflow::DirectoryOptions options;
    workflow::Directory expectedOutput;
    workflow::Directory expectedBaseline;
  };
  using S = workflow::DirectorySource;
  // An empty KEXStatsTree_InputPath counts as not set: in the third row the baseline comes from
  // ZUL_PQS_IN, and the origin says why.
  const Case cases[] = {
    {"options first", "o", "i", "z", {"opt//", "--output-dir", "b/", "--baseline-dir"},
     {"opt", S::Option, "--output-dir 'opt//'"}, {"b", S::Option, "--baseline-dir 'b/'"}},
    {"the variables", "o/", "i", "z", {}, {"o", S::Variable, "ZUL_PQS_OUT=o/"}, {"i", S::Variable, "KEXStatsTree_InputPath=i"}},
    {"ZUL_PQS_IN when the first choice is empty", "o", "", "z", {},
     {"o", S::Variable, "ZUL_PQS_OUT=o"}, {"z", S::Variable, "ZUL_PQS_IN=z (KEXStatsTree_InputPath not set)"}},
    {"nothing set", nullptr, nullptr, nullptr, {},
     {"", S::Unset, "ZUL_PQS_OUT not set"}, {"", S::Unset, "KEXStatsTree_InputPath and ZUL_PQS_IN not set"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The library reads each variable once per process.
    RunInChildProcess([&] {
      // The variables have to be in place before the child's first call of ResolveDirectories, and
      // they vanish with the child, so no case sees those of another.
      SetOrUnsetEnv("ZUL_PQS_OUT", c.output);
      SetOrUnsetEnv("KEXStatsTree_InputPath", c.input);
      SetOrUnsetEnv("ZUL_PQS_IN", c.zulInput);
      const workflow::Directories found = workflow::ResolveDirectories(c.options);
      for (const auto& side : {std::make_pair(found.output, c.expectedOutput), std::make_pair(found.baseline, c.expectedBaseline)})
      {
        EXPECT_EQ(side.second.path, side.first.path);
        EXPECT_EQ(side.second.source, side.first.source);
        EXPECT_EQ(side.second.origin, side.first.origin);
      }
    });
  }
}

TEST(WorkflowStatsFile, TheTreeIsMadeOfTheBytesReadAndNothingReachesStdout)
{
  CoutCapture output;
  workflow::TreePtr tree;
  // No file at that path: the bytes are parsed from memory.
  ASSERT_TRUE(workflow::ParseStatsBytes("/nonexistent/p.stats", kStats, tree).Ok());
  EXPECT_EQ("__RootOfDataTree__\"Demo\"{s\"a\"{d\"1.5\"},PickedObject\"Face.3\"}", Render(*tree));

  // The tree still holds the good one from above, so this also shows that a failed parse empties
  // it and leaves no stale tree to the caller.
  const workflow::Outcome broken = workflow::ParseStatsBytes("p.stats", "Demo|\nnope|x|||\n", tree);
  EXPECT_EQ(OutcomeKind::NotStatsFile, broken.kind);
  EXPECT_FALSE(tree);
  EXPECT_EQ(std::vector<std::string>{"[PQS Stats Baseline Check Error]: nope: No takers for this class name"}, broken.reportLines);
  EXPECT_EQ("p.stats does not read as a stats file", broken.Sentence());
  // Checked after a good and a failed parse alike: the library's complaint belongs in reportLines,
  // not on stdout.
  EXPECT_EQ("", output.Text());

  ScratchDir dir;
  workflow::StatsFile file;
  EXPECT_EQ(OutcomeKind::Missing, workflow::ReadStatsFile(dir.File("absent.stats"), file).kind);
  ASSERT_TRUE(workflow::ReadStatsFile(dir.Write("p.stats", kStats), file).Ok());
  EXPECT_EQ(kStats, file.bytes);
}

// A process forked after its parent used the memory file uses one of its own: sharing it, the
// two would read each other's bytes.
TEST(WorkflowStatsFile, AForkedChildParsesThroughAMemoryFileOfItsOwn)
{
  workflow::MemoryFile& parent = workflow::MemoryFile::OfThisThread();
  // Filled before the fork, so that the child starts with a copy of a memory file already in use,
  // which is the case that could go wrong.
  ASSERT_TRUE(parent.Fill("Parent|\n"));
  struct stat parentFile;
  // The inode tells the two files apart, whatever their paths look like.
  ASSERT_EQ(0, ::stat(parent.Path().c_str(), &parentFile));
  RunInChildProcess([&] {
    workflow::TreePtr tree;
    ASSERT_TRUE(workflow::ParseStatsBytes("child.stats", "Child|\n", tree).Ok());
    EXPECT_EQ("__RootOfDataTree__\"Child\"", Render(*tree));
    struct stat childFile;
    ASSERT_EQ(0, ::stat(workflow::MemoryFile::OfThisThread().Path().c_str(), &childFile));
    EXPECT_NE(parentFile.st_ino, childFile.st_ino);
  });
  std::string bytes;
  // The child has parsed its own bytes by now, and the parent's must be untouched.
  ASSERT_TRUE(parent.Read(bytes));
  EXPECT_EQ("Parent|\n", bytes);
  // The memory file belongs to the thread and not to this test, so it is left empty.
  parent.Fill(std::string());
}

// Bytes that read as a tree can still be incomplete, so every row must parse before CheckComplete
// compares the tree with the bytes it came from. CheckBaselineCandidate starts from the bare bytes
// and has to reach the same kind.
TEST(WorkflowStatsFile, CompletenessIsJudgedOnTheSameBytes)
{
  const std::string crlf = WithCrlf(kStats);
  const struct
  {
    const char* what;
    std::string bytes;
    OutcomeKind kind;
    const char* cause; // the start of the cause
  } cases[] = {
    {"the library's own form", kStats, OutcomeKind::Done, ""},
    {"cut short", kStats.substr(0, kStats.size() - 2), OutcomeKind::Incomplete, "is cut short: "},
    {"bytes after the tree", kStats + "<<<<", OutcomeKind::Incomplete, "has 4 byte(s) after the end of its tree"},
    {"edited by hand", "Demo|\ns|a|\n  d|1.5|||\nPickedObject|Face.3|||\n", OutcomeKind::Incomplete,
     "is not in the form the library writes: it departs from it at byte 12, line 3, column 1"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    workflow::StatsFile file;
    file.path = "p.stats";
    file.bytes = c.bytes;
    if (!workflow::ParseStatsBytes(file.path, file.bytes, file.tree).Ok())
    {
      ADD_FAILURE() << "does not read";
      continue;
    }
    const workflow::Outcome complete = workflow::CheckComplete(file);
    EXPECT_EQ(c.kind, complete.kind);
    // Position 0 means that the cause starts with the expected text. The empty text of the first
    // row matches any cause, so there the kind alone decides.
    EXPECT_EQ(0u, complete.cause.find(c.cause)) << complete.cause;
    EXPECT_EQ(c.kind, workflow::CheckBaselineCandidate(file.path, file.bytes).kind);
  }
  // A CRLF conversion is named as such, although the converted file no longer reads.
  const workflow::Outcome converted = workflow::CheckBaselineCandidate("p.stats", crlf);
  EXPECT_EQ(OutcomeKind::Incomplete, converted.kind);
  EXPECT_EQ(0u, converted.cause.find("has CRLF line ends")) << converted.cause;
}

// Written compactly, 40,000 levels deep, a file departs from its tree's form in its second
// record; the form itself would hold 800 million tabs. The check writes only as far as it
// must: under a file-size limit of a few times the file, which binds the memory file too, it
// still names the place.
TEST(WorkflowStatsFile, AFileThatDepartsEarlyCostsAsMuchAsItsOwnSize)
{
  // The text is 2 + 40,000 * 4 + 40,001 + 1 = 200,004 bytes long. The closing bars lead from the
  // deepest item back up to the root.
  const int depth = 40000;
  std::string compact = "R|";
  for (int level = 0; level < depth; ++level) compact += "\ns||";
  compact += std::string(depth + 1, '|') + "\n";
  RunInChildProcess([&] {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error, which the outcome can then show.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = 4 * compact.size() + (1 << 16);
    // This sets the hard limit too, which an ordinary process cannot raise again; hence the child
    // process. The limit comes to 4 * 200,004 + 65,536 = 865,552 bytes, far below the full form.
    const rlimit limit{bytes, bytes};
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
    workflow::StatsFile file;
    file.path = "deep.stats";
    file.bytes = compact;
    ASSERT_TRUE(workflow::ParseStatsBytes(file.path, file.bytes, file.tree).Ok());
    const workflow::Outcome complete = workflow::CheckComplete(file);
    EXPECT_EQ(OutcomeKind::Incomplete, complete.kind) << complete.cause;
    // "R|" and "s||" with their newlines take 3 + 4 = 7 bytes. Byte 8 starts the second s, one
    // level deeper, where the library would write a tab.
    EXPECT_EQ("is not in the form the library writes: it departs from it at byte 8, line 3, column 1 (edited by hand?); "
              "write it again with the library",
              complete.cause);
  });
}

// Stage takes the bytes and Commit puts them in place, so the file may change between the two.
// Promote does the whole in one call, and a refusal must leave the baseline as it was.
TEST(WorkflowPromotion, StagesTheBytesReadOnceAndNamesTheCurrentFileWhenRefused)
{
  ScratchDir dir;
  const std::string current = dir.Write("out/p.stats", kStats);
  const std::string baseline = dir.File("in/p.stats");
  // The baseline directory then exists without a p.stats in it, which is why the first promotion
  // counts as New.
  dir.Write("in/.keep", "");
  workflow::Promotion promotion;
  ASSERT_TRUE(promotion.Stage(current, baseline).Ok());
  // What is written to the current file after staging is not what is promoted.
  WriteBytes(current, "changed|\n");
  ASSERT_TRUE(promotion.Commit().Ok());
  EXPECT_EQ(workflow::PromotionResult::New, promotion.Result());
  EXPECT_EQ(kStats, ReadBytes(baseline));

  workflow::PromotionResult result = workflow::PromotionResult::New;
  WriteBytes(current, kStats + "x");
  const workflow::Outcome refused = workflow::Promote(current, baseline, result);
  EXPECT_EQ(OutcomeKind::Incomplete, refused.kind);
  EXPECT_EQ(current + " has 1 byte(s) after the end of its tree, from byte 45, line 5, column 1 on, which reading ignores "
                      "(merge-conflict markers?)",
            refused.Sentence());
  EXPECT_EQ(OutcomeKind::Missing, workflow::Promote(dir.File("out/absent.stats"), baseline, result).kind);
  // Neither the incomplete nor the missing current file has touched the baseline promoted before.
  EXPECT_EQ(kStats, ReadBytes(baseline));
  // The listing also shows that no temporary file stays behind next to the baseline.
  EXPECT_EQ((std::vector<std::string>{".keep", "p.stats"}), ListDirectory(dir.File("in")));
}

// A root class of a program's own whose IsSameAs fails every pair: the verdict is that root's.
class RefusingRoot : public KEXStatsTreeDataTree
{
protected:
  unsigned char IsSameAs(KEXStatsTreeDataItem&) override { return 0; }
};

// The current tree comes first in ComparePair and the baseline second, and the order matters,
// since it is the current root that is asked. The verdict keeps two answers apart: passed, which
// the options can change, and libraryPassed, which they cannot.
TEST(WorkflowPairCheck, TheVerdictIsTheCurrentRootsOwnIsSameAs)
{
  auto baseline = BuildTree(Root({S("a"), D(1)}));
  auto same = BuildTree(Root({S("a"), D(1)}));
  auto changed = BuildTree(Root({S("a"), D(2)}));
  RefusingRoot refusing;
  CoutCapture output;
  EXPECT_TRUE(workflow::ComparePair(*same, *baseline, {}).passed);
  const workflow::PairVerdict differs = workflow::ComparePair(*changed, *baseline, {});
  EXPECT_FALSE(differs.passed);
  EXPECT_FALSE(differs.libraryPassed);
  EXPECT_EQ(1, differs.differences.Total());
  EXPECT_FALSE(workflow::ComparePair(refusing, *baseline, {}).passed);
  workflow::Judgement tolerant;
  // The values 2 and 1 differ by exactly the tolerance, and that much is still let through.
  tolerant.options.tolerance.absolute = 1;
  const workflow::PairVerdict within = workflow::ComparePair(*changed, *baseline, tolerant);
  EXPECT_TRUE(within.passed) << "an option decides on the differences that remain";
  EXPECT_FALSE(within.libraryPassed);
  EXPECT_EQ("", output.Text());
}

// An item type of the test's own whose IsSameAs fails every pair, itself included.
class NeverSameItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("NeverSame"); }

protected:
  unsigned char IsSameAs(KEXStatsTreeDataItem&) override { return 0; }
  // Accepts whatever content the file gives, so that reading succeeds and only the comparison can
  // fail.
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }
};
// Makes the type known to the library's reader. Without it a file that names NeverSame would be
// refused for its unknown class name, and the cases below would never reach the comparison.
const TestTypeFactory<NeverSameItem> kNeverSameFactory;

// Two files of the same bytes are parsed once, and their verdict is the one that comparing the
// tree read twice gives, under any options, rules and choice of comparison: the fast verdict of
// equal library trees included.
TEST(WorkflowPairCheck, TwoFilesOfTheSameBytesAreReadOnceAndGetTheOneVerdict)
{
  ScratchDir dir;
  workflow::Rules rules;
  // The rules are parsed from this text; the path only says where they belong, and no file is
  // written there.
  ASSERT_TRUE(workflow::ParseRules(dir.File("in/kexstats.toml"),
                                   "[[rule]]\ntype = \"d\"\nabs = 1\n\n[[rule]]\npath = \"/1\"\ncompare = \"library\"\n", rules)
                .Ok());
  // The cases below point to these judgements, and ruled points to rules, so all of them have to
  // outlive the loop.
  workflow::Judgement plain, ignoring, library, ruled, tolerant;
  ignoring.options.ignoredPaths = {"/1"};
  library.compare = kexstats::Compare::LibraryCheck;
  ruled.rules = &rules;
  ruled.fileName = "p.stats";
  tolerant.options.tolerance.absolute = 0.5;
  tolerant.options.pairing = kexstats::Pairing::Positional;
  struct Case
  {
    const char* what;
    std::string bytes;
    const workflow::Judgement* judgement;
    bool passed;
  };
  // Equal bytes alone do not mean a pass: the two NeverSame rows fail against themselves, so a
  // shortcut has to respect an item's own check. The row cut short passes because completeness is
  // judged apart from the comparison.
  const Case cases[] = {
    {"the library's own items", kStats, &plain, true},
    {"an ignored path, which says what it met", kStats, &ignoring, true},
    {"the library's comparison", kStats, &library, true},
    {"under rules", kStats, &ruled, true},
    {"a tolerance and positional pairing", kStats, &tolerant, true},
    {"cut short, both", kStats.substr(0, kStats.size() - 2), &plain, true},
    {"a type whose own check fails every pair", "R|\nNeverSame|||\n", &plain, false},
    {"that type under rules", "R|\nNeverSame|||\n", &ruled, false},
  };
  CoutCapture output;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string current = dir.Write("out/p.stats", c.bytes);
    dir.Write("in/p.stats", c.bytes);
    const workflow::PairCheck check =
      workflow::CheckPair(current, workflow::ChooseBaseline(dir.File("in"), "p.stats", ""), *c.judgement);
    // The trees are used below, so a pair that did not read has to stop the test here.
    ASSERT_TRUE(check.BothRead());
    EXPECT_TRUE(check.sameBytes);
    // For equal bytes the baseline's own tree stays null, so code that needs it must go through
    // BaselineTree(), which gives the current tree instead.
    EXPECT_EQ(nullptr, check.baseline.tree) << "parsed once";
    EXPECT_EQ(check.current.tree.get(), check.BaselineTree()) << "the tree that stands for the baseline";
    EXPECT_EQ(check.currentComplete.kind, check.baselineComplete.kind);
    EXPECT_EQ(c.passed, check.verdict.passed);
    // A failing item is reported as one difference even though it is compared with itself.
    EXPECT_EQ(c.passed ? 0 : 1, check.verdict.differences.found) << "the own check is named when it fails";
    // The verdict of the tree read twice, as a pair of different files gets it.
    workflow::StatsFile first, second;
    // Two readings give two separate trees, so this comparison cannot profit from both sides being
    // one object. Every part of its verdict must match the one reached with a single tree.
    ASSERT_TRUE(workflow::ReadStatsFile(current, first).Ok());
    ASSERT_TRUE(workflow::ReadStatsFile(current, second).Ok());
    const workflow::PairVerdict twice = workflow::ComparePair(*first.tree, *second.tree, *c.judgement);
    EXPECT_EQ(twice.passed, check.verdict.passed);
    EXPECT_EQ(twice.libraryPassed, check.verdict.libraryPassed);
    EXPECT_EQ(twice.compare, check.verdict.compare);
    EXPECT_EQ(twice.differences.found, check.verdict.differences.found);
    EXPECT_EQ(twice.differences.allowed, check.verdict.differences.allowed);
    EXPECT_EQ(twice.differences.pairing, check.verdict.differences.pairing);
    EXPECT_EQ(twice.differences.ignoredPathsMet, check.verdict.differences.ignoredPathsMet);
  }
  // One more newline is enough to make the bytes differ. Both files are then parsed, and
  // BaselineTree() gives the baseline's own tree.
  dir.Write("in/q.stats", kStats + "\n");
  const workflow::PairCheck other =
    workflow::CheckPair(dir.Write("out/q.stats", kStats), workflow::ChooseBaseline(dir.File("in"), "q.stats", ""), plain);
  EXPECT_FALSE(other.sameBytes);
  EXPECT_NE(nullptr, other.baseline.tree);
  EXPECT_EQ(other.baseline.tree.get(), other.BaselineTree());
}

// The outcome keeps names and report lines raw, so code can compare or reuse them. DisplayLines
// alone turns the newline into \n and the escape byte into \x1B, so an odd name can neither break
// a line nor steer the terminal.
TEST(WorkflowOutcome, IsEscapedOnlyWhenDisplayed)
{
  // The subject and the cause are given apart, and Sentence() joins them with a space.
  workflow::Outcome outcome = workflow::Outcome::Failure(OutcomeKind::NotStatsFile, "odd\nname.stats", "does not read as a stats file");
  outcome.reportLines = {"[PQS Stats Baseline Check Error]: t\x1b[0m: No takers for this class name"};
  EXPECT_EQ("odd\nname.stats does not read as a stats file", outcome.Sentence());
  EXPECT_EQ("odd\\nname.stats does not read as a stats file\n"
            "  [PQS Stats Baseline Check Error]: t\\x1B[0m: No takers for this class name\n",
            workflow::DisplayLines(outcome));
  // An outcome made by default is a success and displays nothing, not even an empty line.
  EXPECT_EQ("", workflow::DisplayLines(workflow::Outcome()));
}

// The complete-file check's fuzz corpus: seeds and minimized findings.
class CompleteFileCorpus : public ::testing::TestWithParam<std::string>
{
};

// The parameter is the path of one corpus file. The check answers with an empty text when the
// property holds and otherwise with a text that the failure prints.
TEST_P(CompleteFileCorpus, HoldsTheFuzzTargetsProperty)
{
  EXPECT_EQ("", workflow::CheckCompleteFileVerdict(ReadBytes(GetParam())));
}

// Each file in the corpus directory becomes a test of its own, listed when the program starts, so
// a new finding is covered by adding its file.
INSTANTIATE_TEST_SUITE_P(Fuzz, CompleteFileCorpus, ::testing::ValuesIn(PathsInDirectory(KEXSTATS_COMPLETE_CORPUS_DIR)), CorpusTestName);
} // namespace
