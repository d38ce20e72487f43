// Report lines on a std::cout whose format state the program has set: the line leaves the
// stream as its pieces inserted one by one would (a width pads the first piece, the prefix,
// and is reset; fill, adjustment and base stay), and its counts are decimal whatever the base.
#include "KEXStatsTreeUtilities.h"
#include "cout_capture.h"
#include "report_lines.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <ios>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct FormatState
{
  const char* description;
  std::streamsize width;
  char fill;
  std::ios_base::fmtflags flags;
};

void Apply(std::ostream& ioOut, const FormatState& iState)
{
  ioOut.flags(iState.flags);
  ioOut.fill(iState.fill);
  ioOut.width(iState.width);
}

TEST(ReportFormat, ALineLeavesTheStreamAsItsPiecesInsertedOneByOneWould)
{
  // 10 children against 12: the line of child counts, whose counts would show in another base.
  std::unique_ptr<KEXStatsTreeDataTree> current = BuildTree(Root(std::vector<TreeSpec>(10, S("a"))));
  std::unique_ptr<KEXStatsTreeDataTree> baseline = BuildTree(Root(std::vector<TreeSpec>(12, S("a"))));
  const FormatState states[] = {
      {"as the stream starts", 0, ' ', std::ios_base::dec | std::ios_base::skipws},
      {"a width wider than the prefix", 50, '*', std::ios_base::dec},
      {"a width wider than the prefix, adjusted left", 50, '*', std::ios_base::dec | std::ios_base::left},
      {"a width wider than the prefix, adjusted internally", 50, '*', std::ios_base::dec | std::ios_base::internal},
      {"a width narrower than the prefix", 10, '*', std::ios_base::dec | std::ios_base::right},
      {"hexadecimal with its base shown", 0, ' ', std::ios_base::hex | std::ios_base::showbase},
  };
  std::ios saved(nullptr);
  saved.copyfmt(std::cout);
  for (const FormatState& state : states)
  {
    SCOPED_TRACE(state.description);
    // The line's pieces, then the program's next insertions, on a stream in the same state.
    std::ostringstream expected;
    Apply(expected, state);
    expected << kReportPrefix << "Mismatch in number of children (" << std::to_string(10) << " [Curr] != "
             << std::to_string(12) << " [Baseline]) of data type [" << "__RootOfDataTree__" << "]" << '\n';
    expected << "next" << 255;

    std::string printed;
    {
      const CoutCapture capture;
      Apply(std::cout, state);
      KEXStatsTreeDataItem& currentRoot = *current;
      EXPECT_EQ(0, currentRoot.IsSameAs(*baseline));
      std::cout << "next" << 255;
      printed = capture.Text();
    }
    std::cout.copyfmt(saved);
    EXPECT_EQ(expected.str(), printed);
  }
}
} // namespace
