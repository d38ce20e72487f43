// The README's table of report lines held against what the library prints: every line printed
// in the situations below matches exactly one row of the table, and every row is printed.
#include "KEXStatsTreeUtilities.h"
#include "scratch_dir.h"
#include "cout_capture.h"
#include "report_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef KEXSTATS_README
#error "KEXSTATS_README must name the README"
#endif

namespace
{
// An item of a program's own class that refuses every content text.
class RefusingItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Refusing"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 0; }
  const KEXString Content() override { return KEXString(); }
};

class RefusingFactory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new RefusingItem; }

protected:
  const KEXString TypeName() const override { return KEXString("Refusing"); }
};

// The line patterns of the README's table of report lines, each placeholder such as <path>
// standing for any text.
std::vector<std::string> ReadmeLinePatterns()
{
  std::istringstream readme(ReadBytes(KEXSTATS_README));
  std::vector<std::string> patterns;
  bool inSection = false;
  for (std::string line; std::getline(readme, line);)
  {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Report lines";
    const std::size_t open = line.rfind("| `");
    if (!inSection || open == std::string::npos || line.size() < open + 5 || line.compare(line.size() - 3, 3, "` |") != 0)
      continue;
    patterns.push_back(line.substr(open + 3, line.size() - open - 6));
  }
  return patterns;
}

std::regex PatternToRegex(const std::string& iPattern)
{
  const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  const std::string escaped = std::regex_replace(iPattern, special, R"(\$&)");
  return std::regex(std::regex_replace(escaped, std::regex("<[a-z ]+>"), ".+"));
}

// Every report line printed by reading, writing and comparing in the situations of each row.
std::vector<std::string> LinesOfEverySituation(const ScratchDir& iScratch)
{
  static RefusingFactory refusingFactory;
  const char* const brokenFiles[] = {"R|\nd|", "R|\nRefusing|x||\n", "R|\nnope|1||\n"};
  CoutCapture capture;
  KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iScratch.File("missing.stats").c_str()));
  for (const char* bytes : brokenFiles)
  {
    WriteBytes(iScratch.File("broken.stats"), bytes);
    EXPECT_EQ(nullptr, KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iScratch.File("broken.stats").c_str())));
  }
  KEXStatsTreeDataTree current;
  current.AddChild(KEXStatsTreeDataItem_s::New(KEXString("a")));
  EXPECT_EQ(0, current.WriteToFile(KEXUnicodeString(iScratch.File("no-such-directory/out.stats").c_str())));
  KEXStatsTreeDataTree otherType;
  otherType.AddChild(KEXStatsTreeDataItem_d::New(1.0));
  KEXStatsTreeDataTree moreChildren;
  moreChildren.AddChild(KEXStatsTreeDataItem_s::New(KEXString("a")));
  moreChildren.AddChild(KEXStatsTreeDataItem_s::New(KEXString("b")));
  KEXStatsTreeDataItem& currentRoot = current;
  EXPECT_EQ(0, currentRoot.IsSameAs(otherType));
  EXPECT_EQ(0, currentRoot.IsSameAs(moreChildren));

  std::vector<std::string> lines;
  std::istringstream text(capture.Text());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(ReportLinesReadmeTest, EveryPrintedLineHasOneRowAndEveryRowIsPrinted)
{
  const std::vector<std::string> patterns = ReadmeLinePatterns();
  ASSERT_FALSE(patterns.empty()) << "no table of report lines in " << KEXSTATS_README;
  std::vector<int> printed(patterns.size(), 0);
  ScratchDir scratch;
  for (const std::string& line : LinesOfEverySituation(scratch))
  {
    ASSERT_EQ(0u, line.rfind(kReportPrefix, 0)) << line;
    const std::string text = line.substr(kReportPrefix.size());
    int rows = 0;
    for (std::size_t row = 0; row < patterns.size(); ++row)
    {
      if (!std::regex_match(text, PatternToRegex(patterns[row]))) continue;
      ++rows;
      ++printed[row];
    }
    EXPECT_EQ(1, rows) << "rows of the README matching the printed line " << text;
  }
  for (std::size_t row = 0; row < patterns.size(); ++row) EXPECT_NE(0, printed[row]) << "never printed: " << patterns[row];
}
} // namespace
