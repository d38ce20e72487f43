// Tests of whole runs as a test author makes them: a real GoogleTest suite (sample_suite.cpp)
// with the testing companion writes its files and records, then kexstats judges the run. The
// test, status, review, the JUnit and the HTML agree on tolerance passes, whole-tree failures,
// a program type and the rules file beside the baselines;
// filtered, sharded, renamed and removed tests are reported truthfully and leave every baseline
// that a test may still check; shard folders gathered give the verdict of the unsharded run.
#include "terminal_session.h"
#include "test_text.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::vector<std::string> kTests = {"Mesh.Cube",  "Mesh.Deep",  "Mesh.Strict", "Mesh.Sphere",
                                         "Mesh.Cone", "Mesh.Torus", "Mesh.Prism",  "Mesh.Wedge"};

// Mesh.Prism's timing changes from run to run.
const char* const kRules = "[[rule]]\nlabel = \"wall time [s]\"\nignore = true\n";

// The status line of each file ("differ     Mesh.Deep.stats: ..."), by file name.
std::map<std::string, std::string> LinesByFile(const std::string& iOut)
{
  std::map<std::string, std::string> lines;
  std::istringstream text(iOut);
  for (std::string line; std::getline(text, line);)
  {
    if (line.compare(0, 9, "kexstats ") == 0 || line.compare(0, 2, "  ") == 0) continue;
    const std::size_t name = line.find("Mesh.");
    if (name != std::string::npos) lines[line.substr(name, line.find(".stats", name) + 6 - name)] = line;
  }
  return lines;
}

std::string StateOf(const std::map<std::string, std::string>& iLines, const std::string& iFile)
{
  const auto line = iLines.find(iFile);
  if (line == iLines.end()) return "<none>";
  std::string state = line->second.substr(0, line->second.find(iFile));
  state.erase(state.find_last_not_of(' ') + 1);
  return state;
}

class KexstatsRuns : public ::testing::Test
{
protected:
  // Runs the suite writing into the output folder iOutput (below the scratch directory), with
  // the baselines in in/.
  ProgramRun Suite(const std::string& iOutput, std::map<std::string, std::string> iEnvironment = {},
                   std::vector<std::string> iArguments = {}) const
  {
    fs::create_directories(mDir.File(iOutput));
    ProgramLaunch launch;
    launch.arguments = std::move(iArguments);
    launch.environment = std::move(iEnvironment);
    launch.environment["ZUL_PQS_OUT"] = mDir.File(iOutput);
    launch.environment["KEXStatsTree_InputPath"] = mDir.File("in");
    launch.environment.emplace("CI", "");
    launch.environment.emplace("KEXSTATS_UPDATE_BASELINES", "none");
    return RunProgram(KEXSTATS_SAMPLE_SUITE_PATH, launch);
  }
  // The first baselines, from an unchanged whole run in first/, beside the rules file, which
  // lets the timings through.
  void MakeBaselines() const
  {
    WriteRules(kRules);
    const ProgramRun run = Suite("first", {{"KEXSTATS_UPDATE_BASELINES", "missing"}});
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    ASSERT_EQ(Baselines().size(), kTests.size());
  }
  void WriteRules(const std::string& iRules) const { mDir.Write("in/kexstats.toml", iRules); }
  // The baselines, without the rules file.
  std::vector<std::string> Baselines() const
  {
    std::vector<std::string> names = ListDirectory(mDir.File("in"));
    names.erase(std::remove(names.begin(), names.end(), "kexstats.toml"), names.end());
    return names;
  }
  // kexstats with the program type loaded, on the output folders given.
  ToolRun Kexstats(std::vector<std::string> iArguments, const std::vector<std::string>& iOutputs) const
  {
    ToolLaunch launch;
    launch.arguments = {"--load", KEXSTATS_STRICT_TYPE_PATH};
    launch.arguments.insert(launch.arguments.end(), iArguments.begin(), iArguments.end());
    for (const std::string& output : iOutputs) launch.arguments.insert(launch.arguments.end(), {"--output-dir", mDir.File(output)});
    launch.arguments.insert(launch.arguments.end(), {"--baseline-dir", mDir.File("in")});
    return RunTool(launch);
  }
  // What python3 prints for iScript, run in the scratch directory.
  std::string Python(const std::string& iScript) const
  {
    const std::string script = mDir.Write("script.py", iScript);
    const std::string result = mDir.File("python.out");
    if (std::system(("cd '" + mDir.Path() + "' && python3 script.py > python.out 2>&1").c_str()) != 0)
      return "<failed> " + ReadBytes(result);
    return ReadBytes(result);
  }

  ScratchDir mDir;
};

TEST_F(KexstatsRuns, TheTestStatusAndEveryReportGiveOneVerdict)
{
  MakeBaselines();
  const ProgramRun test = Suite("out", {{"SAMPLE_SHIFT", "1"}}, {"--gtest_output=xml:" + mDir.File("gtest.xml")});
  EXPECT_NE(test.exitStatus, 0);
  // The suite itself: a tolerance passes Cube, the rule passes Prism, the whole tree fails Deep,
  // Strict's own check fails it.
  EXPECT_EQ(Python("import xml.etree.ElementTree as E\n"
                   "r = E.parse('gtest.xml').getroot()\n"
                   "print(sorted(c.get('name') for c in r.iter('testcase') if c.find('failure') is not None))\n"),
            "['Deep', 'Strict']\n");
  const ToolRun status = Kexstats({"status", "--junit", mDir.File("status.xml")}, {"out"});
  EXPECT_EQ(status.exitStatus, 1) << status.err;
  const auto lines = LinesByFile(status.out);
  EXPECT_EQ(StateOf(lines, "Mesh.Cube.stats"), "match") << status.out;
  EXPECT_EQ(StateOf(lines, "Mesh.Deep.stats"), "differ") << status.out;
  EXPECT_EQ(StateOf(lines, "Mesh.Strict.stats"), "differ") << status.out;
  EXPECT_EQ(StateOf(lines, "Mesh.Sphere.stats"), "match") << status.out;
  EXPECT_EQ(StateOf(lines, "Mesh.Prism.stats"), "match") << status.out;
  EXPECT_TRUE(Contains(lines.at("Mesh.Cube.stats"), "(the check's options: rel tolerance 1e-12)")) << status.out;
  EXPECT_TRUE(Contains(status.out, "differ     Mesh.Deep.stats: 1 difference (1 number), 1 not compared by the library's "
                                   "check\n  note: the library's check alone would have passed"))
    << status.out;
  EXPECT_TRUE(Contains(status.out, "match      Mesh.Prism.stats: 1 let through\n"
                                   "  note: the library's check alone would have failed: the options and rules let through what "
                                   "it fails on\n  let through: /4 (\"wall time [s]\") number: "
                                   "d 2.5 [current] vs d 2 [baseline], abs diff 0.5, rel diff 0.2 (let through by the rule at "
                                   "kexstats.toml:1)\n"))
    << status.out;
  EXPECT_EQ(Python("import xml.etree.ElementTree as E\n"
                   "r = E.parse('status.xml').getroot()\n"
                   "cases = {c.get('name'): c for c in r.iter('testcase')}\n"
                   "print(sorted(n for n, c in cases.items() if c.find('failure') is not None), len(cases))\n"
                   "print('kexstats.toml:1' in cases['Mesh.Prism.stats'].find('system-out').text)\n"
                   "print('note: the library' in cases['Mesh.Deep.stats'].find('failure').text)\n"),
            "['Mesh.Deep.stats', 'Mesh.Strict.stats'] 8\nTrue\nTrue\n");
  // Without the program type loaded, the check's record still gives the test's verdict.
  ToolLaunch unloaded;
  unloaded.arguments = {"status", "--output-dir", mDir.File("out"), "--baseline-dir", mDir.File("in")};
  const ToolRun withoutLoad = RunTool(unloaded);
  EXPECT_EQ(StateOf(LinesByFile(withoutLoad.out), "Mesh.Strict.stats"), "differ") << withoutLoad.out;
  // The HTML report holds the same states.
  const ToolRun report = Kexstats({"report", "--html", mDir.File("run.html")}, {"out"});
  EXPECT_EQ(report.exitStatus, 0) << report.err;
  EXPECT_TRUE(Contains(report.out, "8 file(s) (6 match, 2 differ, 0 new, 0 stale, 0 unreadable)")) << report.out;
  // Review offers exactly the files that failed.
  {
    std::vector<std::string> review = {"--load", KEXSTATS_STRICT_TYPE_PATH, "review", "--output-dir", mDir.File("out"),
                                       "--baseline-dir", mDir.File("in")};
    TerminalSession session(review, {});
    ASSERT_TRUE(session.WaitFor("[1/2] differ Mesh.Deep.stats")) << session.Screen();
    session.Type("s");
    ASSERT_TRUE(session.WaitFor("[2/2] differ Mesh.Strict.stats")) << session.Screen();
    session.Type("s");
    ASSERT_TRUE(session.WaitFor("kexstats review: 0 accepted, 2 skipped, 0 not reviewed")) << session.Screen();
    EXPECT_EQ(session.Finish(), 0) << session.Screen();
  }

  // A rules file that no longer lets the timing through: the record of Prism's check is of
  // other rules, so the file is judged again.
  EXPECT_TRUE(Contains(Kexstats({"status", "--json"}, {"out"}).out,
                       "\"name\": \"Mesh.Prism.stats\", \"status\": \"match\", \"reason\": \"1 let through\", "));
  WriteRules("[[rule]]\nlabel = \"volume\"\nrel = 1e-9\n");
  const ToolRun judgedAgain = Kexstats({"status", "--json"}, {"out"});
  EXPECT_EQ(judgedAgain.exitStatus, 1);
  EXPECT_TRUE(Contains(judgedAgain.out, "\"name\": \"Mesh.Prism.stats\", \"status\": \"differ\"")) << judgedAgain.out;
  EXPECT_TRUE(Contains(judgedAgain.out, "\"test\": \"Mesh.Prism\", \"origin\": \"judged again with the check's options: "
                                        "the files or the rules file changed since the check\""))
    << judgedAgain.out;
  EXPECT_TRUE(Contains(judgedAgain.out, "\"name\": \"Mesh.Sphere.stats\", \"status\": \"match\", \"reason\": \"\", "))
    << judgedAgain.out;
}

TEST_F(KexstatsRuns, FilteredAndShardedRunsLeaveEveryBaselineAndSaySo)
{
  MakeBaselines();
  const struct
  {
    const char* what;
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
  } runs[] = {
    {"filtered", {}, {"--gtest_filter=Mesh.Cube:Mesh.Deep"}},
    {"one shard of two", {{"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", "0"}}, {}},
  };
  int round = 0;
  for (const auto& partial : runs)
  {
    SCOPED_TRACE(partial.what);
    const std::string output = "partial" + std::to_string(++round);
    EXPECT_EQ(Suite(output, partial.environment, partial.arguments).exitStatus, 0);
    const ToolRun status = Kexstats({"status", "--fail-on-stale", "--junit", mDir.File(output + ".xml")}, {output});
    EXPECT_EQ(status.exitStatus, 0) << status.out << status.err;
    EXPECT_TRUE(Contains(status.err, "note: a partial run: ")) << status.err;
    const auto lines = LinesByFile(status.out);
    long notInRun = 0;
    for (const std::string& test : kTests) notInRun += StateOf(lines, test + ".stats") == "not in this run";
    // GoogleTest's shard 0 of 2 runs every other test.
    const long ran = partial.arguments.empty() ? 4 : 2;
    EXPECT_EQ(notInRun, static_cast<long>(kTests.size()) - ran) << status.out;
    // JUnit has a case for each file of the run, and names the others in the suite's output.
    EXPECT_EQ(Python("import xml.etree.ElementTree as E\n"
                     "s = E.parse('" + output + ".xml').getroot().find('testsuite')\n"
                     "out = s.find('system-out').text\n"
                     "print(len(s.findall('testcase')), out.startswith('a partial run: '), out.count('\\nnot in this run Mesh.'))\n"),
              std::to_string(ran) + " True " + std::to_string(notInRun) + "\n");
    // Review offers nothing of a partial run that passed, and says what it leaves out.
    {
      TerminalSession review({"review", "--output-dir", mDir.File(output), "--baseline-dir", mDir.File("in")}, {});
      ASSERT_TRUE(review.WaitFor("kexstats review: 0 accepted, 0 skipped, 0 not reviewed; not offered (see kexstats status): " +
                                 std::to_string(notInRun) + " not in this run\n"))
        << review.Screen();
      EXPECT_EQ(review.Finish(), 0) << review.Screen();
    }
    const ToolRun prune = Kexstats({"prune", "--delete"}, {output});
    EXPECT_EQ(prune.exitStatus, 2) << prune.out;
    EXPECT_TRUE(Contains(prune.err, "a test that did not run may still check its baseline, so nothing is deleted")) << prune.err;
    EXPECT_EQ(Baselines().size(), kTests.size());
  }
}

TEST_F(KexstatsRuns, RenamedAndRemovedTestsLeaveLeftoversAndExactlyTheirBaselineStale)
{
  MakeBaselines();
  // A rename: the old output is left over, its baseline stale, the new name new.
  ASSERT_NE(Suite("first", {{"SAMPLE_RENAME", "Mesh.Cone=Mesh.Cone2"}}).exitStatus, 0);
  ToolRun status = Kexstats({"status"}, {"first"});
  auto lines = LinesByFile(status.out);
  EXPECT_EQ(StateOf(lines, "Mesh.Cone.stats"), "stale") << status.out;
  EXPECT_TRUE(Contains(lines.at("Mesh.Cone.stats"), "only a current file left over from an earlier run (written by Mesh.Cone, "
                                                    "which kexstats_sample_suite no longer holds)"))
    << status.out;
  EXPECT_EQ(StateOf(lines, "Mesh.Cone2.stats"), "new") << status.out;
  EXPECT_EQ(StateOf(lines, "Mesh.Cube.stats"), "match") << status.out;
  EXPECT_EQ(Baselines().size(), kTests.size());

  // A removal, in a clean folder: exactly its baseline is stale, and prune deletes exactly that.
  ASSERT_EQ(Suite("removed", {{"SAMPLE_LEAVE_OUT", "Mesh.Cone"}}).exitStatus, 0);
  status = Kexstats({"status"}, {"removed"});
  EXPECT_EQ(status.exitStatus, 0) << status.out;
  lines = LinesByFile(status.out);
  for (const std::string& test : kTests)
    EXPECT_EQ(StateOf(lines, test + ".stats"), test == "Mesh.Cone" ? "stale" : "match") << status.out;
  const ToolRun prune = Kexstats({"prune", "--delete"}, {"removed"});
  EXPECT_EQ(prune.exitStatus, 0) << prune.err;
  EXPECT_EQ(prune.out, "deleted   Mesh.Cone.stats\nkexstats prune: 1 stale baseline(s) deleted, 0 other file(s) kept\n");
  EXPECT_EQ(Baselines().size(), kTests.size() - 1);
}

// The shard folders of any split of the suite, gathered, give the unsharded run's verdict.
TEST_F(KexstatsRuns, GatheredShardFoldersGiveTheVerdictOfTheUnshardedRun)
{
  MakeBaselines();
  EXPECT_NE(Suite("whole", {{"SAMPLE_SHIFT", "1"}}).exitStatus, 0);
  const ToolRun whole = Kexstats({"status"}, {"whole"});
  ASSERT_EQ(whole.exitStatus, 1) << whole.out;
  std::mt19937 random(20261224);
  for (int round = 0; round < 6; ++round)
  {
    const int shards = 2 + round % 3;
    std::vector<std::string> filters(shards), folders;
    for (const std::string& test : kTests) filters[std::uniform_int_distribution<int>(0, shards - 1)(random)] += test + ":";
    for (int shard = 0; shard < shards; ++shard)
    {
      folders.push_back("split" + std::to_string(round) + "-" + std::to_string(shard));
      // A shard that got no test still has its (empty) folder.
      if (filters[shard].empty())
        fs::create_directories(mDir.File(folders.back()));
      else
        Suite(folders.back(), {{"SAMPLE_SHIFT", "1"}}, {"--gtest_filter=" + filters[shard]});
    }
    const ToolRun gathered = Kexstats({"status", "-j", "3", "--junit", mDir.File("gathered.xml")}, folders);
    SCOPED_TRACE("round " + std::to_string(round) + gathered.out);
    EXPECT_EQ(gathered.exitStatus, whole.exitStatus);
    EXPECT_EQ(LinesByFile(gathered.out), LinesByFile(whole.out));
    EXPECT_EQ(Python("import xml.etree.ElementTree as E\n"
                     "names = [c.get('name') for c in E.parse('gathered.xml').getroot().iter('testcase')]\n"
                     "print(len(names), len(set(names)))\n"),
              "8 8\n");
  }
  // GoogleTest's own sharding, one folder per shard.
  for (const char* index : {"0", "1"})
    Suite(std::string("gtest-shard") + index, {{"SAMPLE_SHIFT", "1"}, {"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", index}});
  const ToolRun sharded = Kexstats({"status"}, {"gtest-shard0", "gtest-shard1"});
  EXPECT_EQ(LinesByFile(sharded.out), LinesByFile(whole.out)) << sharded.out;
  EXPECT_FALSE(Contains(sharded.err, "partial run")) << sharded.err;
}

TEST_F(KexstatsRuns, OneNameWithDifferentBytesInTwoFoldersIsAConflictNamingBoth)
{
  MakeBaselines();
  Suite("a");
  Suite("b", {{"SAMPLE_SHIFT", "1"}}, {"--gtest_filter=Mesh.Sphere:Mesh.Deep"});
  // A stray file is listed as ignored, not unreadable.
  WriteBytes(mDir.File("a/run.log"), "make: done\n");
  const ToolRun status = Kexstats({"status", "--junit", mDir.File("gathered.xml")}, {"a", "b"});
  EXPECT_EQ(status.exitStatus, 2) << status.out;
  const auto lines = LinesByFile(status.out);
  EXPECT_EQ(StateOf(lines, "Mesh.Sphere.stats"), "match") << status.out; // the same bytes in both
  EXPECT_EQ(StateOf(lines, "Mesh.Deep.stats"), "conflict") << status.out;
  EXPECT_TRUE(Contains(lines.at("Mesh.Deep.stats"), mDir.File("a") + " (written by Mesh.Deep) " + mDir.File("b") +
                                                      " (written by Mesh.Deep)"))
    << status.out;
  EXPECT_TRUE(Contains(status.out, "ignored    run.log: not a stats file, and no check recorded it\n")) << status.out;
  EXPECT_EQ(Python("import xml.etree.ElementTree as E\n"
                   "s = E.parse('gathered.xml').getroot().find('testsuite')\n"
                   "print([c.get('name') for c in s.findall('testcase') if c.find('error') is not None], "
                   "s.find('system-out').text)\n"),
            "['Mesh.Deep.stats'] ignored run.log: not a stats file, and no check recorded it\n\n");
}
} // namespace
