// Tests of where a run's number differences lie: status counts them by decade of relative size
// alike in its text and its JSON, every one of them whether kept or not, and names the labels
// with the largest.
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

class KexstatsNumbers : public ::testing::Test, public RunDirectories
{
protected:
  void SetUp() override
  {
    std::filesystem::create_directories(mDir.File("out"));
    std::filesystem::create_directories(mDir.File("in"));
  }
  ToolRun Kexstats(std::vector<std::string> iArguments) const
  {
    ToolLaunch launch;
    launch.arguments = std::move(iArguments);
    launch.environment = Environment();
    return RunTool(launch);
  }
  // Both files of iName as the library writes them.
  void WritePair(const std::string& iName, const TreeSpec& iCurrent, const TreeSpec& iBaseline) const
  {
    ASSERT_TRUE(BuildTree(iCurrent)->WriteToFile(Output(iName).c_str()));
    ASSERT_TRUE(BuildTree(iBaseline)->WriteToFile(Baseline(iName).c_str()));
  }
};

// The histogram's lines of status's text, by decade.
std::map<std::string, long> TextHistogram(const std::string& iOut)
{
  std::map<std::string, long> counts;
  const std::regex row("^  (\\S+ to \\S+|not finite) +#* +([0-9]+)$");
  std::istringstream lines(iOut);
  for (std::string line; std::getline(lines, line);)
  {
    std::smatch match;
    if (std::regex_match(line, match, row)) counts[match[1]] = std::stol(match[2]);
  }
  return counts;
}

TEST_F(KexstatsNumbers, StatusCountsEveryNumberDifferenceByDecadeAlikeInTextAndJson)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  WritePair("drift.stats", Root({S("volume [mm3]"), D(std::nextafter(1000.0, 2000.0)), S("area [mm2]"), D(std::nextafter(6.0, 0.0))}),
            Root({S("volume [mm3]"), D(1000), S("area [mm2]"), D(6)}));
  WritePair("big.stats", Root({S("volume [mm3]"), D(1500)}), Root({S("volume [mm3]"), D(1000)}));
  std::vector<TreeSpec> current{S("values")}, baseline{S("values")};
  for (int k = 1; k <= 30; ++k)
  {
    current.push_back(D(k * (1 + 3e-9)));
    baseline.push_back(D(k));
  }
  WritePair("many.stats", Root(current), Root(baseline));
  WritePair("nan.stats", Root({S("ratio"), D(nan)}), Root({S("ratio"), D(1)}));
  WritePair("sign.stats", Root({S("flip"), D(-2)}), Root({S("flip"), D(2)}));
  WritePair("same.stats", Root({S("ratio"), D(1)}), Root({S("ratio"), D(1)}));

  // Five differences kept per file: the counts are of all of them.
  const ToolRun text = Kexstats({"status", "--max", "5"});
  const ToolRun asJson = Kexstats({"status", "--max", "5", "--json"});
  ASSERT_EQ(1, text.exitStatus) << text.out << text.err;
  const json run = json::parse(asJson.out);
  const json& numbers = run["numbers"];
  ASSERT_EQ(18u, numbers["decades"].size());
  EXPECT_EQ(5, numbers["files"]);

  std::map<std::string, long> fromJson;
  std::vector<long> summed(18, 0);
  for (const json& file : run["files"])
    if (file.contains("differences"))
      for (std::size_t decade = 0; decade < 18; ++decade) summed[decade] += file["differences"]["numbers"]["byDecade"][decade].get<long>();
  for (std::size_t decade = 0; decade < 18; ++decade)
  {
    const long count = numbers["byDecade"][decade];
    EXPECT_EQ(summed[decade], count) << "the run's counts are its files' counts";
    if (count > 0) fromJson[numbers["decades"][decade]] = count;
  }
  const std::map<std::string, long> expected = {
    {"1e-16 to 1e-15", 2}, {"1e-9 to 1e-8", 30}, {"1e-1 to 1", 1}, {"1 to 2", 1}, {"not finite", 1}};
  EXPECT_EQ(expected, fromJson);
  std::map<std::string, long> fromText = TextHistogram(text.out);
  EXPECT_EQ(18u, fromText.size()) << "every decade from the lowest that holds any to the highest:\n" << text.out;
  for (auto row = fromText.begin(); row != fromText.end();)
    row = row->second == 0 ? fromText.erase(row) : std::next(row);
  EXPECT_EQ(fromJson, fromText) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("number differences by relative size: 35 in 5 file(s)\n")) << text.out;

  // The labels with the largest, in the same order in both; a label's largest over the run.
  const std::vector<std::string> labels = {"ratio", "flip", "volume [mm3]", "values", "area [mm2]"};
  const std::vector<std::string> files = {"nan.stats", "sign.stats", "big.stats", "many.stats", "drift.stats"};
  ASSERT_EQ(labels.size(), numbers["largestByLabel"].size()) << numbers.dump();
  std::istringstream lines(text.out.substr(text.out.find("labels with the largest number differences:\n")));
  std::string line;
  std::getline(lines, line);
  for (std::size_t at = 0; at < labels.size(); ++at)
  {
    const json& label = numbers["largestByLabel"][at];
    EXPECT_EQ(labels[at], label["label"]);
    EXPECT_EQ(files[at], label["file"]);
    std::getline(lines, line);
    EXPECT_EQ(0u, line.find("  " + files[at] + " " + label["largest"]["labelledPath"].get<std::string>() + " number: ")) << line;
  }
  EXPECT_EQ(1500, numbers["largestByLabel"][2]["largest"]["currentNumber"]) << "the big change, not the drift, of the volume";
}

TEST_F(KexstatsNumbers, ARunWithoutNumberDifferencesShowsNoHistogram)
{
  WritePair("text.stats", Root({S("name"), S("a")}), Root({S("name"), S("b")}));
  const ToolRun text = Kexstats({"status"});
  EXPECT_EQ(1, text.exitStatus);
  EXPECT_EQ(std::string::npos, text.out.find("number differences")) << text.out;
  const json run = json::parse(Kexstats({"status", "--json"}).out);
  EXPECT_EQ(0, run["numbers"]["files"]);
  EXPECT_TRUE(run["numbers"]["largestByLabel"].empty());
}
} // namespace
