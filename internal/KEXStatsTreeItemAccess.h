// KEXStatsTreeItemAccess: read-only access to any item of a tree for the companions and the
// tool: its children, type name and content text as std::string, and the size of a subtree.
#ifndef KEXStatsTreeItemAccess_h
#define KEXStatsTreeItemAccess_h

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeMemberAccess.h"
#include "KEXStatsTreeWalk.h"
#include "KEXString.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace KEXStatsTreeItemAccess
{
inline std::string ToStdString(const KEXString& iText)
{
  return std::string(static_cast<const char*>(iText), static_cast<std::size_t>(iText.GetLengthInChar()));
}

inline int ChildCount(KEXStatsTreeDataItem& iItem)
{
  return KEXStatsTreeMemberAccess::ItemAccess::ChildrenOf(iItem).Size();
}

// The child at iPosition, 1 to ChildCount(iItem).
inline KEXStatsTreeDataItem& ChildAt(KEXStatsTreeDataItem& iItem, int iPosition)
{
  return KEXStatsTreeMemberAccess::ItemAccess::ChildAt(iItem, iPosition);
}

inline std::string TypeNameOf(const KEXStatsTreeDataItem& iItem)
{
  return ToStdString(iItem.TypeName());
}

// The item's content text as the library's writer puts it in a stats file (Content(), for
// every item class): an s or PickedObject item's string, a d item's number text, a root's
// own content.
inline std::string ContentOf(KEXStatsTreeDataItem& iItem)
{
  return ToStdString(KEXStatsTreeMemberAccess::ItemAccess::ContentOf(iItem));
}

// Any item's children as the tree walk takes them.
struct ItemChildren
{
  int Count(KEXStatsTreeDataItem& iItem) const { return ChildCount(iItem); }
  KEXStatsTreeDataItem& At(KEXStatsTreeDataItem& iItem, int iPosition) const { return ChildAt(iItem, iPosition); }
};

// The number of items in the tree of iRoot, iRoot included. Counting stops past iAtMost: a
// larger tree gives iAtMost + 1.
inline std::size_t CountItems(KEXStatsTreeDataItem& iRoot, std::size_t iAtMost = SIZE_MAX)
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
} // namespace KEXStatsTreeItemAccess

#endif
