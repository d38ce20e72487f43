// Truncated and corrupted stats files: every cut point and every flipped byte of a set of valid
// files reads as a tree that round-trips or as null with the exact report lines.
#include "KEXStatsTreeFuzzChecks.h"
#include "KEXStatsTreeUtilities.h"
#include "captured_read.h"
#include "report_lines.h"
#include "scratch_dir.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;

struct ValidFile
{
  const char* description;
  std::string bytes;
};

std::vector<ValidFile> ValidFiles()
{
  return {
      {"the worked example", kWorkedExampleFile},
      {"the example check's baseline", ReadBytes(KEXSTATS_EXAMPLE_BASELINE)},
      {"an empty root", "||\n"},
      {"escapes and raw line feeds, tabs and carriage returns in contents",
       "\\|\\\\|\ns|\\\\|\n\ts|\n\t\r |\n\t\tPickedObject|\\|\\||||\nd|-0|||\n"},
      {"NUL bytes in contents", "a\0b|\ns|\0|\n\td|1||||\n"s},
      {"numbers of every form", "|\nd|nan||\nd|-inf||\nd|1e-320||\nd|0x1p-3||\nd|1.7976931348623157e308|||\n"},
      {"nesting five levels deep",
       "deep|\ns|1|\n\ts|2|\n\t\ts|3|\n\t\t\ts|4|\n\t\t\t\tPickedObject|5||||||\ns|sibling|||\n"},
  };
}

bool IsATree(const std::string& iBytes, const ScratchDir& iScratch)
{
  const std::string path = iScratch.File("valid.stats");
  WriteBytes(path, iBytes);
  return ReadCapturingReport(path).tree != nullptr;
}

void ExpectReadsAsTheFormatSays(const std::string& iBytes, const ScratchDir& iScratch)
{
  EXPECT_EQ("", KEXStatsTreeCheckTreeRoundTrip(iBytes, iScratch)) << "for \"" << KEXStatsTreeQuoteBytes(iBytes) << "\"";
}

TEST(Truncation, EveryPrefixOfAValidFileReadsAsTheFormatSays)
{
  const ScratchDir scratch;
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
  const ScratchDir scratch;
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
  std::vector<std::string> laterLines;  // the " read failed" texts that follow the read error
};

// A cut after a content field's first byte and before its bar leaves a shorter text: it must
// be a read error, never taken as the content.
TEST(Truncation, CutInsideAContentFieldOfTheWorkedExampleIsAReadError)
{
  const ContentField fields[] = {
      {"__RootOfDataTree__", 0, 4, {}},
      {"s", 8, 15, {"s read failed"}},
      {"d", 20, 23, {"d read failed", "s read failed"}},
      {"PickedObject", 40, 46, {"PickedObject read failed"}},
  };
  const ScratchDir scratch;
  const std::string path = scratch.File("cut.stats");
  for (const ContentField& field : fields)
  {
    for (std::size_t kept = field.first + 1; kept <= field.bar; ++kept)
    {
      SCOPED_TRACE(std::string(field.type) + " field cut after " + std::to_string(kept) + " bytes");
      WriteBytes(path, kWorkedExampleFile.substr(0, kept));
      std::vector<std::string> lines{std::string(field.type) + " read faced some file read error"};
      lines.insert(lines.end(), field.laterLines.begin(), field.laterLines.end());
      const CapturedRead read = ReadCapturingReport(path);
      EXPECT_EQ(nullptr, read.tree);
      EXPECT_EQ(ReportLines(lines), read.report);
    }
  }
}
} // namespace
