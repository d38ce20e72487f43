// Texts too long for the int lengths of KEXString: writing one must fail whole, never write a
// cut or empty field. Builds one text of 2^31 bytes, so it runs as its own program (about
// 4 GiB at its peak, for a second or two).
#include "KEXStatsTreeUtilities.h"
#include "scratch_dir.h"
#include "cout_capture.h"
#include "report_lines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr std::size_t kHugeLength = std::size_t(1) << 31;

// 2^31 bytes 'a', made once for the whole program.
const KEXString& HugeText()
{
  static const KEXString text = [] {
    char* bytes = static_cast<char*>(std::malloc(kHugeLength + 1));
    EXPECT_NE(nullptr, bytes);
    if (!bytes) return KEXString();
    std::memset(bytes, 'a', kHugeLength);
    bytes[kHugeLength] = '\0';
    KEXString made(bytes);
    std::free(bytes);
    return made;
  }();
  return text;
}

// An item whose type name or content is the huge text.
class HugeItem : public KEXStatsTreeDataItem
{
public:
  explicit HugeItem(bool iHugeName) : mHugeName(iHugeName) {}
  const KEXString TypeName() const override { return mHugeName ? HugeText() : KEXString("s"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return mHugeName ? KEXString("x") : HugeText(); }

private:
  bool mHugeName;
};

TEST(LongTexts, ATypeNameOrContentTooLongToCountFailsTheWriteWithoutWritingAnyOfIt)
{
  // Longer than an int counts: the length stops at INT_MAX instead of wrapping round.
  ASSERT_EQ(INT_MAX, HugeText().GetLengthInChar());
  const ScratchDir scratch;
  for (bool hugeName : {false, true})
  {
    SCOPED_TRACE(hugeName ? "huge type name" : "huge content");
    KEXStatsTreeDataTree root;
    root.AddChild(new HugeItem(hugeName));
    const std::string path = scratch.File("huge.stats");
    CoutCapture capture;
    EXPECT_EQ(0, root.WriteToFile(path.c_str()));
    EXPECT_EQ(ReportLines({CouldNotWriteText(path)}), capture.Text());
    const std::string written = ReadBytes(path);
    EXPECT_LT(written.size(), 16u);
    EXPECT_EQ(std::string::npos, written.find('a')) << "part of the text reached the file";
  }
}
} // namespace
