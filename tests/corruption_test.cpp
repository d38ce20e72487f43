// Truncated and corrupted stats files: every cut point and every flipped byte of a set of valid
// files reads as a tree that round-trips or as null with the exact report lines.
#include "KEXStatsTreeFuzzChecks.h"
#include "KEXStatsTreeUtilities.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;

const std::string kPrefix = "[PQS Stats Baseline Check Error]: ";

// The tree of the format's worked example: 50 bytes.
const std::string kWorkedExample = "Demo|\ns|a\\|b\\\\c|\n\td|1.5|||\nPickedObject|Face.3|||\n";

struct ValidFile
{
  const char* description;
  std::string bytes;
};

std::vector<ValidFile> ValidFiles()
{
  return {
      {"the worked example", kWorkedExample},
      {"the example check's baseline", KEXStatsTreeReadBytes(KEXSTATS_EXAMPLE_BASELINE)},
      {"an empty root", "||\n"},
      {"escapes and raw line feeds, tabs and carriage returns in contents",
       "\\|\\\\|\ns|\\\\|\n\ts|\n\t\r |\n\t\tPickedObject|\\|\\||||\nd|-0|||\n"},
      {"NUL bytes in contents", "a\0b|\ns|\0|\n\td|1||||\n"s},
      {"numbers of every form", "|\nd|nan||\nd|-inf||\nd|1e-320||\nd|0x1p-3||\nd|1.7976931348623157e308|||\n"},
      {"nesting five levels deep",
       "deep|\ns|1|\n\ts|2|\n\t\ts|3|\n\t\t\ts|4|\n\t\t\t\tPickedObject|5||||||\ns|sibling|||\n"},
  };
}

bool IsATree(const std::string& iBytes, const KEXStatsTreeScratchDir& iScratch)
{
  const std::string path = iScratch.PathOf("valid.stats");
  std::ostringstream ignored;
  std::streambuf* const saved = std::cout.rdbuf(ignored.rdbuf());
  std::unique_ptr<KEXStatsTreeDataTree> tree(
      KEXStatsTreeWriteBytes(path, iBytes) ? KEXStatsTreeDataTree::ReadFromFile(path.c_str()) : nullptr);
  std::cout.rdbuf(saved);
  return tree != nullptr;
}

void ExpectReadsAsTheFormatSays(const std::string& iBytes, const KEXStatsTreeScratchDir& iScratch)
{
  EXPECT_EQ("", KEXStatsTreeCheckTreeRoundTrip(iBytes, iScratch)) << "for \"" << KEXStatsTreeQuoteBytes(iBytes) << "\"";
}

TEST(Truncation, EveryPrefixOfAValidFileReadsAsTheFormatSays)
{
  const KEXStatsTreeScratchDir scratch;
  for (const ValidFile& file : ValidFiles())
  {
    SCOPED_TRACE(file.description);
    ASSERT_TRUE(IsATree(file.bytes, scratch));
    for (std::size_t cut = 0; cut <= file.bytes.size(); ++cut)
      ExpectReadsAsTheFormatSays(file.bytes.substr(0, cut), scratch);
  }
}

TEST(Corruption, EveryFlippedBitAndInvertedByteReadsAsTheFormatSays)
{
  const KEXStatsTreeScratchDir scratch;
  for (const ValidFile& file : ValidFiles())
  {
    SCOPED_TRACE(file.description);
    for (std::size_t position = 0; position < file.bytes.size(); ++position)
    {
      for (unsigned int mask : {0x01u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x80u, 0xFFu})
      {
        std::string corrupted = file.bytes;
        corrupted[position] = static_cast<char>(static_cast<unsigned char>(corrupted[position]) ^ mask);
        ExpectReadsAsTheFormatSays(corrupted, scratch);
      }
    }
  }
}

struct ContentField
{
  const char* type;
  std::size_t first;       // position of the field's first byte
  std::size_t bar;         // position of its closing bar
  std::string laterLines;  // the " read failed" lines that follow the read error
};

// A cut after a content field's first byte and before its bar leaves a shorter text: it must
// be a read error, never taken as the content.
TEST(Truncation, CutInsideAContentFieldOfTheWorkedExampleIsAReadError)
{
  const ContentField fields[] = {
      {"__RootOfDataTree__", 0, 4, ""},
      {"s", 8, 15, kPrefix + "s read failed\n"},
      {"d", 20, 23, kPrefix + "d read failed\n" + kPrefix + "s read failed\n"},
      {"PickedObject", 40, 46, kPrefix + "PickedObject read failed\n"},
  };
  const KEXStatsTreeScratchDir scratch;
  const std::string path = scratch.PathOf("cut.stats");
  for (const ContentField& field : fields)
  {
    for (std::size_t kept = field.first + 1; kept <= field.bar; ++kept)
    {
      SCOPED_TRACE(std::string(field.type) + " field cut after " + std::to_string(kept) + " bytes");
      ASSERT_TRUE(KEXStatsTreeWriteBytes(path, kWorkedExample.substr(0, kept)));
      std::ostringstream captured;
      std::streambuf* const saved = std::cout.rdbuf(captured.rdbuf());
      std::unique_ptr<KEXStatsTreeDataTree> tree(KEXStatsTreeDataTree::ReadFromFile(path.c_str()));
      std::cout.rdbuf(saved);
      EXPECT_EQ(nullptr, tree);
      EXPECT_EQ(kPrefix + field.type + " read faced some file read error\n" + field.laterLines, captured.str());
    }
  }
}
} // namespace
