// Tests of where a run's number differences lie: status counts them by decade of relative size
// alike in its text and its JSON, every one of them whether kept or not, and names the labels
// with the largest; and of accepting within a bound, with accept and with review's key.
#include "terminal_session.h"
#include "tool_runner.h"
#include "tree_builders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;

// Shared ground for the tests here: WritePair puts a current file and its baseline where the tool
// looks for them, and a test then runs the real tool over both directories and reads what it
// prints.
class KexstatsNumbers : public ::testing::Test, public RunDirectories
{
protected:
  // The directories have to exist before the first WritePair, so a derived fixture calls this
  // before it writes its own files.
  void SetUp() override { MakeDirectories(); }
  // Both files of iName as the library writes them.
  void WritePair(const std::string& iName, const TreeSpec& iCurrent, const TreeSpec& iBaseline) const
  {
    // ASSERT_TRUE returns from the function it stands in, which gtest permits in void functions
    // only; a helper that returned a value could not use it.
    ASSERT_TRUE(BuildTree(iCurrent)->WriteToFile(Output(iName).c_str()));
    ASSERT_TRUE(BuildTree(iBaseline)->WriteToFile(Baseline(iName).c_str()));
  }
};

// The histogram's lines of status's text, by decade.
std::map<std::string, long> TextHistogram(const std::string& iOut)
{
  std::map<std::string, long> counts;
  // A row is two spaces, the decade's name, a bar of # and the count. The bar may be empty, so
  // that decades with a count of 0 are read too.
  const std::regex row("^  (\\S+ to \\S+|not finite) +#* +([0-9]+)$");
  std::istringstream lines(iOut);
  for (std::string line; std::getline(lines, line);)
  {
    std::smatch match;
    // Lines that are no histogram row fail the match and are passed over, so the whole output of
    // status can be given.
    if (std::regex_match(line, match, row)) counts[match[1]] = std::stol(match[2]);
  }
  return counts;
}

TEST_F(KexstatsNumbers, StatusCountsEveryNumberDifferenceByDecadeAlikeInTextAndJson)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both numbers move by one step of a double: about 1.14e-13 on 1000 and 8.9e-16 on 6, which is
  // 1.1e-16 and 1.5e-16 relative, both in the lowest decade.
  WritePair("drift.stats", Root({S("volume [mm3]"), D(std::nextafter(1000.0, 2000.0)), S("area [mm2]"), D(std::nextafter(6.0, 0.0))}),
            Root({S("volume [mm3]"), D(1000), S("area [mm2]"), D(6)}));
  // The change is measured against the larger value: 500 / 1500 is 1/3, in the decade 1e-1 to 1.
  // The label is that of drift.stats on purpose, to see which of the two files is named for it.
  WritePair("big.stats", Root({S("volume [mm3]"), D(1500)}), Root({S("volume [mm3]"), D(1000)}));
  std::vector<TreeSpec> current{S("values")}, baseline{S("values")};
  for (int k = 1; k <= 30; ++k)
  {
    // Each of the 30 values moves by 3e-9 of itself whatever k is, so they all fall in 1e-9 to
    // 1e-8, and there are more of them than the five that --max keeps.
    current.push_back(D(k * (1 + 3e-9)));
    baseline.push_back(D(k));
  }
  WritePair("many.stats", Root(current), Root(baseline));
  // A NaN against 1 has no relative size and is counted as not finite.
  WritePair("nan.stats", Root({S("ratio"), D(nan)}), Root({S("ratio"), D(1)}));
  // A change of sign can exceed 1: |-2 - 2| / 2 is 2, the upper end of the decade 1 to 2, which
  // therefore includes its end.
  WritePair("sign.stats", Root({S("flip"), D(-2)}), Root({S("flip"), D(2)}));
  WritePair("same.stats", Root({S("ratio"), D(1)}), Root({S("ratio"), D(1)}));

  // Five differences kept per file: the counts are of all of them.
  const ToolRun text = Kexstats({"status", "--max", "5"});
  const ToolRun asJson = Kexstats({"status", "--max", "5", "--json"});
  ASSERT_EQ(1, text.exitStatus) << text.out << text.err;
  const json run = json::parse(asJson.out);
  const json& numbers = run["numbers"];
  // Sixteen decades from 1e-16 up to 1, then 1 to 2, then not finite.
  ASSERT_EQ(18u, numbers["decades"].size());
  // Six pairs were written, and same.stats has no difference to count.
  EXPECT_EQ(5, numbers["files"]);

  std::map<std::string, long> fromJson;
  std::vector<long> summed(18, 0);
  // Adding up the files' own counts checks the run's totals independently of the expected table
  // below; a file without a differences entry adds nothing.
  for (const json& file : run["files"])
    if (file.contains("differences"))
      for (std::size_t decade = 0; decade < 18; ++decade) summed[decade] += file["differences"]["numbers"]["byDecade"][decade].get<long>();
  for (std::size_t decade = 0; decade < 18; ++decade)
  {
    const long count = numbers["byDecade"][decade];
    EXPECT_EQ(summed[decade], count) << "the run's counts are its files' counts";
    // Empty decades are left out here, so the text's rows of 0 have to be removed before the two
    // maps are compared.
    if (count > 0) fromJson[numbers["decades"][decade]] = count;
  }
  // The 2 are volume and area of drift.stats, the 30 are many.stats, and the single ones are big,
  // sign and nan in that order: 35 in all, the total the text must state.
  const std::map<std::string, long> expected = {
    {"1e-16 to 1e-15", 2}, {"1e-9 to 1e-8", 30}, {"1e-1 to 1", 1}, {"1 to 2", 1}, {"not finite", 1}};
  EXPECT_EQ(expected, fromJson);
  std::map<std::string, long> fromText = TextHistogram(text.out);
  // The lowest decade and the last row both hold something in this run, so the text has to show
  // all 18 rows, the empty ones between them included.
  EXPECT_EQ(18u, fromText.size()) << "every decade from the lowest that holds any to the highest:\n" << text.out;
  // erase returns the row after the one removed, so the loop steps forward itself only when it
  // keeps a row.
  for (auto row = fromText.begin(); row != fromText.end();)
    row = row->second == 0 ? fromText.erase(row) : std::next(row);
  EXPECT_EQ(fromJson, fromText) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("number differences by relative size: 35 in 5 file(s)\n")) << text.out;

  // The labels with the largest, in the same order in both; a label's largest over the run.
  const std::vector<std::string> labels = {"ratio", "flip", "volume [mm3]", "values", "area [mm2]"};
  // Largest first, the label at the same place in labels: NaN ranks above any number, then 2, 1/3,
  // 3e-9 and 1.5e-16.
  const std::vector<std::string> files = {"nan.stats", "sign.stats", "big.stats", "many.stats", "drift.stats"};
  ASSERT_EQ(labels.size(), numbers["largestByLabel"].size()) << numbers.dump();
  std::istringstream lines(text.out.substr(text.out.find("labels with the largest number differences:\n")));
  std::string line;
  // Reads past the heading, so that the next line is the first label's.
  std::getline(lines, line);
  for (std::size_t at = 0; at < labels.size(); ++at)
  {
    const json& label = numbers["largestByLabel"][at];
    EXPECT_EQ(labels[at], label["label"]);
    EXPECT_EQ(files[at], label["file"]);
    std::getline(lines, line);
    // Position 0 means that the line begins with this text: the file and the labelled path must be
    // those of the JSON entry at the same place.
    EXPECT_EQ(0u, line.find("  " + files[at] + " " + label["largest"]["labelledPath"].get<std::string>() + " number: ")) << line;
  }
  EXPECT_EQ(1500, numbers["largestByLabel"][2]["largest"]["currentNumber"]) << "the big change, not the drift, of the volume";
}

TEST_F(KexstatsNumbers, ARunWithoutNumberDifferencesShowsNoHistogram)
{
  // The pair differs in a string, so the run still exits with 1 although it has no number to
  // count.
  WritePair("text.stats", Root({S("name"), S("a")}), Root({S("name"), S("b")}));
  const ToolRun text = Kexstats({"status"});
  EXPECT_EQ(1, text.exitStatus);
  EXPECT_EQ(std::string::npos, text.out.find("number differences")) << text.out;
  const json run = json::parse(Kexstats({"status", "--json"}).out);
  // The JSON keeps its numbers object with zero files, where the text drops the section
  // altogether.
  EXPECT_EQ(0, run["numbers"]["files"]);
  EXPECT_TRUE(run["numbers"]["largestByLabel"].empty());
}
// --- accepting within a bound ---

// The three classes of change after a compiler update, and what else a run holds: drift-*
// differ in their last bits only, big in a number for real, type and count in their structure;
// new has no baseline, same no difference.
class KexstatsBoundedAccept : public KexstatsNumbers
{
protected:
  void SetUp() override
  {
    KexstatsNumbers::SetUp();
    for (int k = 0; k < 3; ++k)
    {
      // 1000, 1001 and 1002 have the same step between doubles, so the relative drift of the
      // volume is slightly largest in drift-0.
      const double volume = 1000 + k;
      WritePair(Drift(k), Mesh(std::nextafter(volume, 2000.0), std::nextafter(6.0, 0.0)), Mesh(volume, 6));
    }
    WritePair("big.stats", Mesh(1500, 6), Mesh(1000, 6));
    // The volume is the string "1000" instead of the number, a change of type that no numeric
    // bound can cover.
    WritePair("type.stats", Root({S("volume [mm3]"), S("1000"), S("area [mm2]"), D(6)}), Mesh(1000, 6));
    WritePair("count.stats", Root({S("volume [mm3]"), D(1000), S("area [mm2]"), D(6), D(7)}), Mesh(1000, 6));
    ASSERT_TRUE(BuildTree(Mesh(1, 1))->WriteToFile(Output("new.stats").c_str()));
    WritePair("same.stats", Mesh(1, 1), Mesh(1, 1));
    // Taken last, once all the pairs are on disk. new.stats gets no entry, which is how Promoted
    // knows that it had no baseline.
    for (const std::string& name : ListDirectory(mDir.File("in"))) mBaselines[name] = ReadBytes(Baseline(name));
  }
  static std::string Drift(int iK) { return "drift-" + std::to_string(iK) + ".stats"; }
  // Label and number alternate, so the volume is at /2 and the area at /4 in the paths that the
  // tool prints.
  static TreeSpec Mesh(double iVolume, double iArea) { return Root({S("volume [mm3]"), D(iVolume), S("area [mm2]"), D(iArea)}); }
  // The files whose baseline is now their current file; the others must be as they were.
  std::vector<std::string> Promoted() const
  {
    std::vector<std::string> promoted;
    // Goes by the names in out/, so other files in the baseline directory, such as variants or
    // kexstats.toml, are not looked at.
    for (const std::string& name : ListDirectory(mDir.File("out")))
    {
      const auto before = mBaselines.find(name);
      const bool had = before != mBaselines.end(), has = std::filesystem::exists(Baseline(name));
      const std::string now = ReadBytes(Baseline(name));
      // Skips a baseline whose bytes are unchanged and a new file that still has none. same.stats
      // is skipped either way, its two files being equal.
      if ((had && now == before->second) || (!had && !has)) continue;
      EXPECT_EQ(ReadBytes(Output(name)), now) << name << " is neither its old baseline nor its current file";
      promoted.push_back(name);
    }
    return promoted;
  }
  // The bytes of each baseline by file name as SetUp left them, for Promoted to compare with and
  // for tests to restore from.
  std::map<std::string, std::string> mBaselines;
};

TEST_F(KexstatsBoundedAccept, OnlyTheDriftGoesInAndTheOthersAreNamedWithWhy)
{
  const ToolRun accept = Kexstats({"accept", "--all", "--max-rel", "1e-9"});
  EXPECT_EQ(1, accept.exitStatus) << "files were refused:\n" << accept.out << accept.err;
  EXPECT_EQ((std::vector<std::string>{Drift(0), Drift(1), Drift(2)}), Promoted()) << accept.out;
  const std::map<std::string, std::string> refused = {
    {"big.stats", "a number beyond the bound: /2 (\"volume [mm3]\") number: d 1500 [current] vs d 1000 [baseline]"},
    {"count.stats", "a count change: / children: 5 [current] vs 4 [baseline]"},
    {"new.stats", "no baseline: a new file has no numbers to bound"},
    {"type.stats", "a type change: /2 (\"volume [mm3]\") type: s \"1000\" [current] vs d 1000 [baseline]"}};
  std::istringstream lines(accept.out);
  std::map<std::string, std::string> listed;
  // From "refused   big.stats: a number ..." the name is what lies between column 10 and the first
  // colon, and the reason is what follows the first colon and space.
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, 10, "refused   ") == 0) listed[line.substr(10, line.find(':') - 10)] = line.substr(line.find(": ") + 2);
  ASSERT_EQ(refused.size(), listed.size()) << accept.out;
  // The reason has to begin with the expected text; more may follow it.
  for (const auto& file : refused) EXPECT_EQ(0u, listed[file.first].find(file.second)) << listed[file.first];

  // The summary, ready for a commit message: the files, where their differences lie, the largest per label.
  const std::string summary = accept.out.substr(accept.out.find("\nAccept ") + 1);
  EXPECT_EQ(0u, summary.find("Accept 3 baseline(s) whose numbers moved within rel 1e-09\n\n"
                             "kexstats accept promoted 3 file(s) whose every difference is a number within rel 1e-09:\n"
                             "  drift-0.stats\n  drift-1.stats\n  drift-2.stats\n"
                             "number differences by relative size: 6 in 3 file(s)\n"))
    << summary;
  // Three files with two drifted numbers each.
  const std::map<std::string, long> lastBits = {{"1e-16 to 1e-15", 6}};
  EXPECT_EQ(lastBits, TextHistogram(summary));
  // The area leads because its step is the larger one relatively, 1.5e-16 against 1.1e-16. It
  // moved alike in all three files, and the first of them is named.
  EXPECT_NE(std::string::npos, summary.find("labels with the largest number differences:\n"
                                            "  drift-0.stats /4 (\"area [mm2]\") number: ")) << summary;
  EXPECT_NE(std::string::npos, summary.find("\n  drift-0.stats /2 (\"volume [mm3]\") number: ")) << summary;
  EXPECT_NE(std::string::npos, summary.find("not promoted, beyond the bound: big.stats, count.stats, new.stats, type.stats\n"))
    << summary;

  const ToolRun status = Kexstats({"status"});
  for (int k = 0; k < 3; ++k) EXPECT_NE(std::string::npos, status.out.find("match      " + Drift(k) + "\n")) << status.out;
}

TEST_F(KexstatsBoundedAccept, TheBoundDecidesWhichNumbersGoIn)
{
  // With --all the status is 1 even when big.stats goes in, since type, count and new are refused
  // whatever the bound. Either bound is enough for a number: 500 lets the volume's change of
  // exactly 500 in, 499 does not. The last case names two files that both fit and so exits with 0.
  const struct
  {
    std::vector<std::string> options;
    std::vector<std::string> promoted;
    int exitStatus;
  } cases[] = {
    {{"--max-rel", "0.5"}, {"big.stats", Drift(0), Drift(1), Drift(2)}, 1},
    {{"--max-rel", "0.3"}, {Drift(0), Drift(1), Drift(2)}, 1}, // big moved by 1/3
    {{"--max-rel", "0", "--max-abs", "500"}, {"big.stats", Drift(0), Drift(1), Drift(2)}, 1},
    {{"--max-rel", "0", "--max-abs", "499"}, {Drift(0), Drift(1), Drift(2)}, 1},
    {{"--max-rel", "0"}, {}, 1}, // 0 holds no difference: it is no missing bound
    {{"--max-rel", "1", Drift(1), "big.stats"}, {"big.stats", Drift(1)}, 0},
  };
  for (const auto& c : cases)
  {
    std::string what;
    for (const std::string& option : c.options) what += option + " ";
    SCOPED_TRACE(what);
    std::vector<std::string> arguments{"accept"};
    // A case whose last option is a file name says itself what to accept; the others take the
    // whole run.
    if (c.options.back().find(".stats") == std::string::npos) arguments.push_back("--all");
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun accept = Kexstats(arguments);
    EXPECT_EQ(c.exitStatus, accept.exitStatus) << accept.out << accept.err;
    EXPECT_EQ(c.promoted, Promoted()) << accept.out;
    // Undoes the case's promotions, so that the next one starts from the baselines of SetUp.
    // new.stats has nothing to restore, as no case promotes it.
    for (const auto& baseline : mBaselines) WriteBaseline(baseline.first, baseline.second);
  }
}

// The bound is one more tolerance beside the rules file: a number that a rule lets move goes in
// as the drift does; and each file is written as every accept writes it, as its variant's
// baseline with the generic one left as it was.
TEST_F(KexstatsBoundedAccept, TheRulesInForceAndTheVariantAreThoseOfEveryAccept)
{
  // big.stats moved by 1/3, within the rule's 0.5 though far beyond the 1e-9 of the command line.
  WriteBaseline("kexstats.toml", "[[rule]]\nlabel = \"volume [mm3]\"\nrel = 0.5\n");
  // drift-0 already has a baseline for the variant and the other files have none, so both
  // replacing and creating one are covered.
  WriteBaseline("drift-0.linux.stats", mBaselines[Drift(0)]);
  const ToolRun accept = Kexstats({"accept", "--all", "--max-rel", "1e-9", "--variant", "linux"});
  EXPECT_EQ(1, accept.exitStatus) << "type, count and new are refused:\n" << accept.out << accept.err;
  EXPECT_EQ(std::string::npos, accept.out.find("refused   big.stats")) << "its volume moved within the rule\n" << accept.out;
  EXPECT_TRUE(Promoted().empty()) << "every generic baseline is left as it was\n" << accept.out;
  for (const std::string& name : {Drift(0), Drift(1), Drift(2), std::string("big.stats")})
  {
    SCOPED_TRACE(name);
    // Six characters are the length of ".stats": drift-0.stats becomes drift-0.linux.stats.
    const std::string variant = name.substr(0, name.size() - 6) + ".linux.stats";
    EXPECT_EQ(ReadBytes(Output(name)), ReadBytes(Baseline(variant)));
    EXPECT_NE(std::string::npos, accept.out.find(" " + name + " -> " + Baseline(variant))) << accept.out;
  }
}

TEST_F(KexstatsBoundedAccept, MistakesAreRefusedBeforeAnythingIsPromoted)
{
  const struct
  {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
    {{"accept", "--all", "--max-abs", "1"}, "--max-abs bounds numbers with --max-rel only"},
    {{"accept", "--all", "--max-rel", "-1"}, "option --max-rel needs a finite number of at least 0, not '-1'"},
    {{"accept", "--max-rel", "1", "nothing.stats"}, "'nothing.stats' has no current file in the run"},
    {{"review", "--max-abs", "1"}, "--max-abs bounds numbers with --max-rel only"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.error);
    const ToolRun run = Kexstats(c.arguments);
    // 2 stands for a mistake in the call, as opposed to the 1 of a run that refused files.
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
    EXPECT_TRUE(Promoted().empty());
  }
}

TEST_F(KexstatsBoundedAccept, ReviewsKeyAcceptsEveryLaterFileWithinTheBoundAndAsksAboutTheRest)
{
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed (.ci/install-deps.sh installs it)";
  // The echo puts review's exit status on the screen, and the sleep keeps the session open after
  // review has ended, so that its last lines can still be read.
  const std::string command = "ZUL_PQS_OUT='" + mDir.File("out") + "' KEXStatsTree_InputPath='" + mDir.File("in") + "' " +
                              KEXSTATS_TOOL_PATH + " review --max-rel 1e-9; echo \"review ended $?\"; sleep 60";
  TmuxSession tmux(command);
  const std::string prompt = "accept (a), accept all within rel 1e-09 from here (b), skip (s), view the whole file (v), quit (q)?";
  // In name order: big, count, drift-0..2, new, type.
  ASSERT_TRUE(tmux.WaitFor("[1/7] differ big.stats")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor(prompt)) << tmux.Screen();
  // The key is pressed on a file that is itself beyond the bound: review says why, remembers the
  // choice for later files and still waits for an answer about this one.
  tmux.Keys("b");
  ASSERT_TRUE(tmux.WaitFor("not within rel 1e-09: a number beyond the bound: /2 (\"volume [mm3]\")")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("the later files within it will be accepted")) << tmux.Screen();
  tmux.Keys("s");
  ASSERT_TRUE(tmux.WaitFor("[2/7] differ count.stats")) << tmux.Screen();
  tmux.Keys("s");
  // No key is sent for these three; waiting for their lines shows that review went through them
  // without asking.
  for (int k = 0; k < 3; ++k)
    ASSERT_TRUE(tmux.WaitFor("[" + std::to_string(k + 3) + "/7] within rel 1e-09: accepted " + Drift(k))) << tmux.Screen();
  // The choice made with b does not cover a file without a baseline, so review stops and asks
  // again.
  ASSERT_TRUE(tmux.WaitFor("[6/7] new new.stats")) << tmux.Screen();
  tmux.Keys("s");
  ASSERT_TRUE(tmux.WaitFor("[7/7] differ type.stats")) << tmux.Screen();
  tmux.Keys("s");
  // The four skipped are big, count, new and type; same.stats is not among the seven because it
  // has no difference.
  ASSERT_TRUE(tmux.WaitFor("kexstats review: 3 accepted (3 within rel 1e-09), 4 skipped, 0 not reviewed")) << tmux.Screen();
  // Skipping files is an answer, not a failure, so review ends with 0 where accept would return 1
  // for refused files.
  ASSERT_TRUE(tmux.WaitFor("review ended 0")) << tmux.Screen();
  EXPECT_EQ((std::vector<std::string>{Drift(0), Drift(1), Drift(2)}), Promoted());
}
} // namespace
