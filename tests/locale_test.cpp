// Tests that numbers are written and read with a decimal point under a comma locale
// (de_DE.UTF-8, generated when missing). In a program of its own: it changes the locale.
#include "KEXStatsTreeUtilities.h"
#include "member_access.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
const char* const kCommaLocale = "de_DE.UTF-8";

// Generates the locale with localedef and points LOCPATH at it; false when that fails.
bool GenerateLocale(const std::string& iDirectory)
{
  // The slash in the output path makes localedef write a plain directory there instead of adding
  // to the system's locale archive.
  const std::string command = "localedef -i de_DE -f UTF-8 '" + iDirectory + "/" + kCommaLocale + "' >/dev/null 2>&1";
  // localedef may exit with 1 for mere warnings while still writing the locale.
  const int status = std::system(command.c_str());
  // A status of -1 means only that no shell could be started; a localedef that failed still passes
  // here and is caught by SetUp. LOCPATH makes setlocale look for the locale's directory inside
  // iDirectory.
  return status != -1 && ::setenv("LOCPATH", iDirectory.c_str(), 1) == 0;
}

class CommaLocaleTest : public ::testing::Test
{
protected:
  // Prefers an installed locale and generates one only when setlocale refuses. Failure is not
  // reported here: the locale then stays as it was, and SetUp skips each test.
  static void SetUpTestSuite()
  {
    if (std::setlocale(LC_ALL, kCommaLocale)) return;
    sGenerated = std::make_unique<ScratchDir>();
    if (!GenerateLocale(sGenerated->Path())) return;
    std::setlocale(LC_ALL, kCommaLocale);
  }

  static void TearDownTestSuite()
  {
    std::setlocale(LC_ALL, "C");
    sGenerated.reset();
  }

  void SetUp() override
  {
    // Asks for the separator in force, which covers every way the suite's setup can fall short.
    const std::lconv* conventions = std::localeconv();
    if (std::string(conventions->decimal_point) != ",")
      GTEST_SKIP() << "the locale " << kCommaLocale << " is neither installed nor could be generated with localedef";
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%.1f", 2.5);
    ASSERT_STREQ("2,5", formatted) << "the C library must really use the comma now";
  }

  // Where the locale is generated when it is missing.
  static std::unique_ptr<ScratchDir> sGenerated;
};

std::unique_ptr<ScratchDir> CommaLocaleTest::sGenerated;

TEST_F(CommaLocaleTest, DoubleToStringWritesAPoint)
{
  EXPECT_STREQ("2.5", KEXStatsTreeUtils::DoubleToString(2.5));
  // Up to 20 significant digits are written and trailing zeros dropped, so 0.1 shows its binary
  // rounding while 2.5 stays short.
  EXPECT_STREQ("0.10000000000000000555", KEXStatsTreeUtils::DoubleToString(0.1));
  EXPECT_STREQ("-1.0000000000000000818e-05", KEXStatsTreeUtils::DoubleToString(-0.00001));
}

TEST_F(CommaLocaleTest, StringToDoubleReadsAPoint)
{
  EXPECT_EQ(2.5, KEXStatsTreeUtils::StringToDouble("2.5"));
  EXPECT_EQ(0.1, KEXStatsTreeUtils::StringToDouble("0.10000000000000000555"));
  // Hexadecimal form: -(1 * 2^-3) = -0.125.
  EXPECT_EQ(-0.125, KEXStatsTreeUtils::StringToDouble("-0x1p-3"));
  // Reading stops at the comma and keeps the 2 before it.
  EXPECT_EQ(2.0, KEXStatsTreeUtils::StringToDouble("2,5")) << "the comma is not a decimal separator in stats files";
  EXPECT_EQ(std::numeric_limits<double>::infinity(), KEXStatsTreeUtils::StringToDouble("1e999"));
}

TEST_F(CommaLocaleTest, DItemIsWrittenAndReadWithAPoint)
{
  std::unique_ptr<KEXStatsTreeDataItem_d> item(KEXStatsTreeDataItem_d::New(2.5));
  EXPECT_STREQ("2.5", ItemAccess::ContentOf(*item));
  ASSERT_EQ(1, ItemAccess::ReadContent(*item, "0.75"));
  double value = 0.0;
  KEXStatsTreeDataItem_d::GetDoubleValue(*item, value);
  EXPECT_EQ(0.75, value);

  const ScratchDir scratch;
  const std::string path = scratch.File("comma.stats");
  {
    // The inner scope destroys this tree and its child before the file is read back.
    KEXStatsTreeDataTree root;
    root.AddChild(KEXStatsTreeDataItem_d::New(2.5));
    ASSERT_EQ(1, root.WriteToFile(path.c_str()));
  }
  const std::string contents = ReadBytes(path);
  EXPECT_NE(std::string::npos, contents.find("d|2.5|")) << contents;

  std::unique_ptr<KEXStatsTreeDataTree> back(KEXStatsTreeDataTree::ReadFromFile(path.c_str()));
  // Removed ahead of the assertions, so a failing one leaves no file behind.
  std::remove(path.c_str());
  ASSERT_NE(nullptr, back);
  KEXRawCollPV& children = ItemAccess::ChildrenOf(*back);
  ASSERT_EQ(1, children.Size());
  // Clears the 0.75 left from above, so a stale value cannot pass for the one read.
  value = 0.0;
  // Positions in the collection start at 1.
  ASSERT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*static_cast<KEXStatsTreeDataItem*>(children[1]), value));
  EXPECT_EQ(2.5, value);
}
} // namespace
