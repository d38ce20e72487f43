// KEXStatsTreeWalk: the one walk of a single tree, item by item in file order with a step on
// entering and on leaving each item, without recursion. Header only and never exported.
#ifndef KEXStatsTreeWalk_h
#define KEXStatsTreeWalk_h

#include <cstddef>
#include <vector>

namespace KEXStatsTreeWalk
{
// What the walk does after entering an item.
enum class Next
{
  IntoChildren, // walks the item's children, then leaves the item
  PastChildren, // goes on after the item's subtree, which it does not walk; the item is not left
  Stop          // ends the walk at once
};

// Where the item being entered or left stands in the walked tree.
struct Place
{
  // The positions from the walk's root down to the item, each counted from 1 among its
  // siblings: path[k] is the position of the item of depth k + 1 on the way. Empty for the root.
  std::vector<int> path;

  // 0 for the walk's root, 1 for its children, and so on.
  std::size_t Depth() const { return path.size(); }
  // The item's position among its siblings, counted from 1; 0 for the walk's root.
  int Position() const { return path.empty() ? 0 : path.back(); }
};

// Walks the tree of iRoot. The contract every walk of a single tree relies on:
//
// Children: iChildren.Count(item) is the number of the item's children, iChildren.At(item, p)
// the child at position p, 1 to Count(item), as an Item&.
//
// Order: ioVisitor.Enter(item, place) is called for iRoot first, then for every item reached,
// in file order: an item before its children, the children in position order, each child's
// subtree before the next child. When Enter returns Next::IntoChildren, the item's children
// are walked and then ioVisitor.Leave(item, place) is called, with the same place as its
// Enter (an item without children is left right after it is entered). An item whose Enter
// returned Next::PastChildren has no further steps. The walk ends at once when Enter returns
// Next::Stop or Leave returns false: no step is called after that one.
//
// Depth: the walk recurses never and keeps its state on the heap, one entry per item whose
// children are being walked, so any depth fits the stack.
//
// What a visitor may do: anything to the items but change the children of an item between
// its entering and its leaving: the walk reads an item's child count when its Enter returns
// Next::IntoChildren and its children by position as it reaches them, so until the item is
// left no child of it may be added, removed, replaced or deleted. The place given to a step
// is valid during that step only. A visitor may walk other trees (or this one, read only)
// from within a step.
//
// Returns true when the walk went through the tree, false when a step stopped it. Growing
// its state may throw std::bad_alloc; that, or any exception of a step, leaves the walk at
// once with nothing of the walk's left behind and the tree as the steps have left it.
template <class Item, class Children, class Visitor>
bool Walk(Item& iRoot, const Children& iChildren, Visitor&& ioVisitor)
{
  // An item whose children are being walked; the position of the one being walked is the
  // last of place.path.
  struct Open
  {
    Item* item;
    int count;
  };
  std::vector<Open> open;
  Place place;
  const Place& shown = place; // what the steps get: they read the place, never change it
  // Enters the item at place and opens it when it has children to walk; false when the
  // walk is to stop.
  auto enter = [&](Item& iItem) {
    const Next next = ioVisitor.Enter(iItem, shown);
    if (next != Next::IntoChildren) return next == Next::PastChildren;
    const int count = iChildren.Count(iItem);
    if (count == 0) return static_cast<bool>(ioVisitor.Leave(iItem, shown));
    open.push_back({&iItem, count});
    place.path.push_back(0);
    return true;
  };
  if (!enter(iRoot)) return false;
  while (!open.empty())
  {
    const Open top = open.back();
    int& position = place.path.back();
    if (position == top.count)
    {
      open.pop_back();
      place.path.pop_back();
      if (!ioVisitor.Leave(*top.item, shown)) return false;
      continue;
    }
    ++position;
    if (!enter(iChildren.At(*top.item, position))) return false;
  }
  return true;
}
} // namespace KEXStatsTreeWalk

#endif
