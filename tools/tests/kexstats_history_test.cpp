// Tests of kexstats history on a scratch git repository that the test makes as a team does:
// each version of a test's stats file is promoted with kexstats accept and committed.
#include "test_text.h"
#include "tool_runner.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The lines of iText that contain iPart.
std::vector<std::string> LinesWith(const std::string& iText, const std::string& iPart)
{
  std::vector<std::string> lines;
  std::istringstream in(iText);
  for (std::string line; std::getline(in, line);)
    if (Contains(line, iPart)) lines.push_back(line);
  return lines;
}

// A relative size as history prints it: signed, three digits.
std::string Size(double iSize)
{
  char text[32];
  std::snprintf(text, sizeof text, "%+.3g", iSize);
  return text;
}

// The relative change from iFrom to iTo, measured as the tool says it measures it.
double Relative(double iTo, double iFrom)
{
  const double size = std::fabs(iTo - iFrom) / std::max(std::fabs(iTo), std::fabs(iFrom));
  return iTo < iFrom ? -size : size;
}

// A git repository at the scratch directory's top, with the run's out/ and in/ in it.
class KexstatsHistory : public ::testing::Test, public RunDirectories
{
protected:
  void SetUp() override
  {
    MakeDirectories();
    ASSERT_NE("<failed>", Git("init -q"));
    mDir.Write(".gitignore", "out/\n");
  }

  // git in the repository, with a fixed author and the date of day iDay of 2026; its output,
  // or "<failed>".
  std::string Git(const std::string& iArguments, int iDay = 1) const
  {
    char date[32];
    std::snprintf(date, sizeof date, "2026-01-%02dT12:00:00Z", iDay);
    const std::string output = mDir.File("git.out");
    const std::string command = "cd '" + mDir.Path() + "' && GIT_AUTHOR_DATE=" + date + " GIT_COMMITTER_DATE=" + date +
                                " git -c user.name=Tester -c user.email=tester@example.org -c commit.gpgsign=false " +
                                iArguments + " > '" + output + "' 2>&1";
    return std::system(command.c_str()) == 0 ? ReadBytes(output) : "<failed>";
  }

  // The test writes iTree as its current file, the change is accepted and committed on day
  // iDay; the commit's short id.
  std::string AcceptAndCommit(const TreeSpec& iTree, int iDay, const std::string& iName = "Mesh.Cube.stats") const
  {
    EXPECT_TRUE(BuildTree(iTree)->WriteToFile(Output(iName).c_str()));
    const ToolRun accepted = Kexstats({"accept", iName});
    EXPECT_EQ(0, accepted.exitStatus) << accepted.err;
    EXPECT_NE("<failed>", Git("add -A", iDay));
    EXPECT_NE("<failed>", Git("commit -q -m 'accept day " + std::to_string(iDay) + "'", iDay));
    std::string id = Git("rev-parse --short=7 HEAD");
    id.erase(id.find_last_not_of('\n') + 1);
    return id;
  }

  // A mesh whose volume is iVolume, with a label of two values in front and a count behind.
  static TreeSpec Mesh(double iVolume, std::vector<TreeSpec> iFront = {S("sizes"), D(1), D(2)})
  {
    std::vector<TreeSpec> children = std::move(iFront);
    for (const TreeSpec& item : {S("volume [mm3]"), D(iVolume), S("faces"), D(6)}) children.push_back(item);
    return Root(children, "Mesh.Cube");
  }
};

TEST_F(KexstatsHistory, FiveAcceptedChangesAreListedWithTheirCumulativeChange)
{
  // Each value's shortest text, as history prints it.
  const std::vector<std::string> texts = {"1000", "1000.001", "1000.0015", "1000.004", "1000.003", "1000.0075"};
  std::vector<double> volumes;
  std::vector<std::string> commits;
  for (const std::string& text : texts)
  {
    volumes.push_back(std::stod(text));
    commits.push_back(AcceptAndCommit(Mesh(volumes.back()), static_cast<int>(volumes.size())));
  }

  const ToolRun history = Kexstats({"history", Baseline("Mesh.Cube.stats")});
  ASSERT_EQ(0, history.exitStatus) << history.out << history.err;
  EXPECT_TRUE(Contains(history.out, "history of in/Mesh.Cube.stats in the git repository at ")) << history.out;
  EXPECT_TRUE(Contains(history.out, "6 version(s) from " + commits[0] + " 2026-01-01T12:00:00Z (its first commit)")) << history.out;
  EXPECT_TRUE(Contains(history.out, "/5 (\"volume [mm3]\"): 1000 in " + commits[0])) << history.out;
  const std::vector<std::string> lines = LinesWith(history.out, " -> ");
  ASSERT_EQ(5u, lines.size()) << history.out;
  for (std::size_t change = 1; change < volumes.size(); ++change)
  {
    char date[32];
    std::snprintf(date, sizeof date, "2026-01-%02dT12:00:00Z", static_cast<int>(change) + 1);
    std::ostringstream expected;
    expected << "  " << commits[change] << " " << date << "  " << texts[change - 1] << " -> " << texts[change] << "  change "
             << Size(Relative(volumes[change], volumes[change - 1])) << "  cumulative " << Size(Relative(volumes[change], volumes[0]));
    EXPECT_EQ(expected.str(), lines[change - 1]);
  }
  EXPECT_TRUE(Contains(history.out, "kexstats history: 5 accepted change(s) of 1 value(s); 3 value(s) unchanged")) << history.out;

  // Since the third version, cumulative changes start from 1000.0015.
  const ToolRun since = Kexstats({"history", Baseline("Mesh.Cube.stats"), "--since", commits[2]});
  ASSERT_EQ(0, since.exitStatus) << since.err;
  const std::vector<std::string> after = LinesWith(since.out, " -> ");
  ASSERT_EQ(3u, after.size()) << since.out;
  EXPECT_TRUE(Contains(after.back(), "cumulative " + Size(Relative(volumes[5], volumes[2])))) << after.back();
  EXPECT_TRUE(Contains(since.out, "4 version(s) from " + commits[2])) << since.out;
}

TEST_F(KexstatsHistory, DriftBudgetFailsAtTheCommitWhereAValueWentPastIt)
{
  const std::vector<double> volumes = {1000, 1000.001, 1000.002, 1000.0035, 1000.0005, 1000.004};
  std::vector<std::string> commits;
  for (std::size_t day = 0; day < volumes.size(); ++day) commits.push_back(AcceptAndCommit(Mesh(volumes[day]), static_cast<int>(day) + 1));
  const double cumulativeAt3 = Relative(volumes[3], volumes[0]); // the first past 3e-6
  ASSERT_GT(cumulativeAt3, 3e-6);
  ASSERT_LT(Relative(volumes[2], volumes[0]), 3e-6);

  const struct
  {
    std::string budget;
    int exitStatus;
  } cases[] = {{"rel=3e-6", 1}, {"rel=4e-6", 0}, {"rel=0", 1}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.budget);
    const ToolRun run = Kexstats({"history", Baseline("Mesh.Cube.stats"), "--drift-budget", c.budget});
    EXPECT_EQ(c.exitStatus, run.exitStatus) << run.out << run.err;
    const std::vector<std::string> exceeded = LinesWith(run.out, "exceeded");
    ASSERT_EQ(c.exitStatus == 1 ? 1u : 0u, exceeded.size()) << run.out;
    if (c.budget == "rel=3e-6")
    {
      EXPECT_EQ("drift budget rel=3e-06 exceeded: /5 (\"volume [mm3]\") went past it at " + commits[3] +
                  " 2026-01-04T12:00:00Z: cumulative " + Size(cumulativeAt3),
                exceeded[0]);
    }
  }
  // Past the budget before --since, within it after.
  const ToolRun since = Kexstats({"history", Baseline("Mesh.Cube.stats"), "--since", commits[3], "--drift-budget", "rel=4e-6"});
  EXPECT_EQ(0, since.exitStatus) << since.out;
  // Only the label asked for is judged.
  const ToolRun other = Kexstats({"history", Baseline("Mesh.Cube.stats"), "--label", "faces", "--drift-budget", "rel=0"});
  EXPECT_EQ(0, other.exitStatus) << other.out;
  EXPECT_TRUE(Contains(other.out, "0 accepted change(s) of 0 value(s); 1 value(s) unchanged")) << other.out;
}

TEST_F(KexstatsHistory, AValueIsFollowedByItsLabelWhenItemsMoveAroundIt)
{
  const std::string first = AcceptAndCommit(Mesh(10), 1);
  // Day 2 inserts a third size in front: paths shift, the volume and the sizes keep their names.
  const std::string second = AcceptAndCommit(Mesh(10, {S("sizes"), D(1), D(2), D(3)}), 2);
  const std::string third = AcceptAndCommit(Mesh(11, {S("sizes"), D(1), D(2.5), D(3)}), 3);
  // Day 4 cannot be read; day 5 can again.
  mDir.Write("in/Mesh.Cube.stats", "Mesh.Cube|\nnosuchtype|x|||\n");
  Git("commit -q -a -m broken", 4);
  const std::string fifth = AcceptAndCommit(Mesh(12, {S("sizes"), D(1), D(2.5), D(3)}), 5);

  const ToolRun history = Kexstats({"history", Baseline("Mesh.Cube.stats")});
  ASSERT_EQ(0, history.exitStatus) << history.out << history.err;
  EXPECT_EQ((std::vector<std::string>{"  " + third + " 2026-01-03T12:00:00Z  2 -> 2.5  change +0.2  cumulative +0.2",
                                      "  " + third + " 2026-01-03T12:00:00Z  10 -> 11  change +0.0909  cumulative +0.0909",
                                      "  " + fifth + " 2026-01-05T12:00:00Z  11 -> 12  change +0.0833  cumulative +0.167"}),
            LinesWith(history.out, " -> "));
  EXPECT_TRUE(Contains(history.out, "/3 (\"sizes\" #2): 2 in " + first)) << history.out;
  EXPECT_TRUE(Contains(history.out, "/6 (\"volume [mm3]\"): 10 in " + first)) << history.out;
  EXPECT_TRUE(Contains(history.out, "passed over: ")) << history.out;
  EXPECT_TRUE(Contains(history.out, ":in/Mesh.Cube.stats does not read as a stats file")) << history.out;
  EXPECT_TRUE(Contains(history.out, "3 accepted change(s) of 2 value(s); 3 value(s) unchanged")) << history.out;
  EXPECT_NE(second, first);
}

TEST_F(KexstatsHistory, WhatCannotBeFollowedIsRefusedSayingWhy)
{
  AcceptAndCommit(Mesh(10), 1);
  ScratchDir elsewhere;
  elsewhere.Write("a.stats", "x|\n");
  const struct
  {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
    {{"history", elsewhere.File("a.stats")}, "is in no git repository"},
    {{"history", Baseline("Mesh.Cube.stats"), "--since", "no-such-revision"}, "unknown revision 'no-such-revision'"},
    {{"history", Baseline("Other.stats")}, "no commit holds in/Other.stats in the git repository at "},
    {{"history", Baseline("Mesh.Cube.stats"), "--label", "mass"}, "no number of in/Mesh.Cube.stats has the label \"mass\""},
    {{"history", mDir.File("missing/a.stats")}, "the directory of "},
    {{"history", Baseline("Mesh.Cube.stats"), "--drift-budget", "1e-9"}, "option --drift-budget needs rel=X, not '1e-9'"},
    {{"history", Baseline("Mesh.Cube.stats"), "--drift-budget", "rel=-1"}, "needs a finite number of at least 0"},
    {{"history"}, "missing the baseline FILE"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.error);
    const ToolRun run = Kexstats(c.arguments);
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_TRUE(Contains(run.err, c.error)) << run.err;
  }
}
} // namespace
