// Loading stats files and walking trees through the library's public interface only.
#include "KEXStatsTreeItemAccess.h"

#include "KEXRawCollPV.h"
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeUtils.h"
#include "KEXString.h"
#include "KEXUnicodeString.h"

#include <iostream>
#include <sstream>

namespace kexstats
{
namespace
{
// The one place where the companions reach protected members of the item base: a pointer to
// member named through this never-instantiated derived struct may be applied to any item
// (and calls Content() virtually). The children and the root's content are not public.
struct ProtectedItemMembers : KEXStatsTreeDataItem
{
  static KEXRawCollPV& ChildrenOf(KEXStatsTreeDataItem& iItem) { return iItem.*&ProtectedItemMembers::_Children; }
  static const KEXString ContentOf(KEXStatsTreeDataItem& iItem) { return (iItem.*&ProtectedItemMembers::Content)(); }
};

std::string ToStdString(const KEXString& iText)
{
  return std::string(static_cast<const char*>(iText), static_cast<std::size_t>(iText.GetLengthInChar()));
}

// Sends what is written to std::cout into a string while it lives.
class CoutCapture
{
public:
  CoutCapture() : _Saved(std::cout.rdbuf(_Captured.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(_Saved); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string Text() const { return _Captured.str(); }

private:
  std::ostringstream _Captured;
  std::streambuf* _Saved;
};
} // namespace

TreePtr LoadTree(const std::string& iPath, std::string& oReport)
{
  CoutCapture capture;
  TreePtr tree(KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iPath.c_str())));
  oReport = tree ? std::string() : capture.Text();
  return tree;
}

int ChildCount(KEXStatsTreeDataItem& iItem)
{
  return ProtectedItemMembers::ChildrenOf(iItem).Size();
}

KEXStatsTreeDataItem& ChildAt(KEXStatsTreeDataItem& iItem, int iPosition)
{
  return *static_cast<KEXStatsTreeDataItem*>(ProtectedItemMembers::ChildrenOf(iItem)[iPosition]);
}

std::string TypeNameOf(const KEXStatsTreeDataItem& iItem)
{
  return ToStdString(iItem.TypeName());
}

std::string ContentOf(KEXStatsTreeDataItem& iItem)
{
  KEXString text;
  double value = 0;
  if (KEXStatsTreeDataItem_s::GetString(iItem, text) || KEXStatsTreeDataItem_PickedObject::GetString(iItem, text))
    return ToStdString(text);
  if (KEXStatsTreeDataItem_d::GetDoubleValue(iItem, value)) return ToStdString(KEXStatsTreeUtils::DoubleToString(value));
  return ToStdString(ProtectedItemMembers::ContentOf(iItem));
}
} // namespace kexstats
