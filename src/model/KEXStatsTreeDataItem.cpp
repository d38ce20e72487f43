// The abstract item: ownership of children, their deletion and the match of type names.
#include "KEXStatsTreeDataItem.h"

#include <utility>
#include <vector>

namespace
{
// Children still to be deleted: entries next to Size() of the list.
struct PendingChildren
{
  KEXRawCollPV children;
  int next;
};
} // namespace

KEXStatsTreeDataItem::KEXStatsTreeDataItem() : _Children(0) {}

KEXStatsTreeDataItem::~KEXStatsTreeDataItem() { DeleteAllChildren(); }

unsigned char KEXStatsTreeDataItem::AddChild(KEXStatsTreeDataItem& iChild)
{
  _Children.Append(&iChild);
  return 1;
}

unsigned char KEXStatsTreeDataItem::AddChild(KEXStatsTreeDataItem* iChild)
{
  if (!iChild) return 0;
  _Children.Append(iChild);
  return 1;
}

unsigned char KEXStatsTreeDataItem::DoesNameMatch(const KEXString& iTypeName) const
{
  const KEXString typeName = TypeName();
  return typeName == iTypeName ? 1 : 0;
}

void KEXStatsTreeDataItem::DeleteAllChildren()
{
  if (_Children.Size() == 0)
  {
    _Children.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
    return;
  }
  // A child's own children are taken from it before it is deleted and are deleted next, so
  // every destructor finds an empty list and the depth of the tree never reaches the stack:
  // each subtree still goes completely before the next child, a parent before its children.
  std::vector<PendingChildren> pending;
  pending.push_back({std::move(_Children), 1});
  while (!pending.empty())
  {
    PendingChildren& top = pending.back();
    if (top.next > top.children.Size())
    {
      pending.pop_back();
      continue;
    }
    KEXStatsTreeDataItem* child = static_cast<KEXStatsTreeDataItem*>(top.children[top.next++]);
    if (!child) continue;
    KEXRawCollPV grandChildren(std::move(child->_Children));
    delete child;
    if (grandChildren.Size() > 0) pending.push_back({std::move(grandChildren), 1});
  }
  _Children.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
}
