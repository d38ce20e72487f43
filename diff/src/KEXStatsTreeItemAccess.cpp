// Loading stats files and walking trees: what the companions read of any item of a tree.
#include "KEXStatsTreeItemAccess.h"

#include "KEXStatsTreeProtectedMembers.h"
#include "KEXStatsTreeTextEscape.h"

#include "KEXStatsTreeWalk.h"
#include "KEXString.h"
#include "KEXUnicodeString.h"

#include <iostream>
#include <streambuf>

namespace kexstats
{
namespace
{
using internal::ItemMembers;

std::string ToStdString(const KEXString& iText)
{
  return std::string(static_cast<const char*>(iText), static_cast<std::size_t>(iText.GetLengthInChar()));
}

// While it lives, takes what is written to std::cout and keeps it as escaped lines. The library
// writes each report line in one insertion, so a line ends where an insertion ends with a line
// feed; a line feed inside an insertion comes from a type name or a path and is escaped with
// the rest, so that it cannot forge a line of its own.
class ReportCapture : public std::streambuf
{
public:
  ReportCapture() : mSaved(std::cout.rdbuf(this)) {}
  ~ReportCapture() override { std::cout.rdbuf(mSaved); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // The lines ended so far, each escaped and followed by a line feed, then any unended rest.
  std::string Lines() const { return mLines + EscapeForDisplay(mPending); }

protected:
  std::streamsize xsputn(const char* iText, std::streamsize iCount) override
  {
    mPending.append(iText, static_cast<std::size_t>(iCount));
    if (!mPending.empty() && mPending.back() == '\n')
    {
      mPending.pop_back();
      mLines += EscapeForDisplay(mPending) + '\n';
      mPending.clear();
    }
    return iCount;
  }

  int_type overflow(int_type iByte) override
  {
    if (traits_type::eq_int_type(iByte, traits_type::eof())) return traits_type::not_eof(iByte);
    const char byte = traits_type::to_char_type(iByte);
    xsputn(&byte, 1);
    return iByte;
  }

private:
  std::string mLines;
  std::string mPending;
  std::streambuf* mSaved;
};
} // namespace

std::string CaptureReportLines(const std::function<void()>& iAction)
{
  ReportCapture capture;
  iAction();
  return capture.Lines();
}

TreePtr LoadTree(const std::string& iPath, std::string& oReport)
{
  TreePtr tree;
  oReport = CaptureReportLines([&] { tree.reset(KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iPath.c_str()))); });
  return tree;
}

int ChildCount(KEXStatsTreeDataItem& iItem)
{
  return ItemMembers::ChildrenOf(iItem).Size();
}

KEXStatsTreeDataItem& ChildAt(KEXStatsTreeDataItem& iItem, int iPosition)
{
  return ItemMembers::ChildAt(iItem, iPosition);
}

std::string TypeNameOf(const KEXStatsTreeDataItem& iItem)
{
  return ToStdString(iItem.TypeName());
}

// Content() is what the library's writer puts in the file for every item class.
std::string ContentOf(KEXStatsTreeDataItem& iItem)
{
  return ToStdString(ItemMembers::ContentOf(iItem));
}

std::size_t CountItems(KEXStatsTreeDataItem& iRoot, std::size_t iAtMost)
{
  struct Counter
  {
    const std::size_t atMost;
    std::size_t count;

    KEXStatsTreeWalk::Next Enter(KEXStatsTreeDataItem&, const KEXStatsTreeWalk::Place&)
    {
      return ++count > atMost ? KEXStatsTreeWalk::Next::Stop : KEXStatsTreeWalk::Next::IntoChildren;
    }
    bool Leave(KEXStatsTreeDataItem&, const KEXStatsTreeWalk::Place&) { return true; }
  };
  Counter counter{iAtMost, 0};
  KEXStatsTreeWalk::Walk(iRoot, ItemChildren(), counter);
  return counter.count;
}
} // namespace kexstats
