// The abstract item: ownership of children, their deletion in a bounded stack without
// allocation, and the match of type names.
#include "KEXStatsTreeDataItem.h"

#include "KEXRawCollPVBlock.h"

#include <cstdint>

namespace
{
using Block = KEXRawCollPVBlock::Block;

// Loops of deletion nest, one per level of the tree, down to this depth below the item whose
// deletion began; an item at that depth or deeper hands its children over to the deepest loop
// instead, so that the stack stays bounded at any depth.
constexpr int kNestedLoops = 16;

// The deletion of one item's children, running in that item's base destructor.
struct DeletionLoop
{
  // The item this loop is deleting right now: its base destructor is the one that may hand
  // its children over.
  KEXStatsTreeDataItem* deleting;
  // 1 for the loop of the item whose deletion began (or of any item deleted on its own).
  int depth;
  // The children of `deleting`, when it handed them over.
  Block* handedOver;
};

thread_local DeletionLoop* tRunningLoop = nullptr;

// Makes a loop the one running on this thread while it lives. A destructor of a program's
// class may delete a tree of its own; that tree gets a loop of its own, one level deeper.
class RunningLoopScope
{
public:
  explicit RunningLoopScope(DeletionLoop& iLoop) : mEnclosing(tRunningLoop) { tRunningLoop = &iLoop; }
  ~RunningLoopScope() { tRunningLoop = mEnclosing; }
  RunningLoopScope(const RunningLoopScope&) = delete;
  RunningLoopScope& operator=(const RunningLoopScope&) = delete;

private:
  DeletionLoop* mEnclosing;
};

// A handed-over list left for later keeps, in its slots already deleted, the list left before
// it (slot 1) and, when slot 2 is past too, the position to go on from as an odd word, which no
// item pointer is.
static_assert(alignof(KEXStatsTreeDataItem) >= 2, "item pointers must leave the lowest bit free");

void* EncodedPosition(int iPosition)
{
  return reinterpret_cast<void*>((static_cast<std::uintptr_t>(iPosition) << 1) | 1u);
}

int PositionToGoOn(Block* iList)
{
  const std::uintptr_t word = reinterpret_cast<std::uintptr_t>(KEXRawCollPVBlock::Entry(iList, 2));
  return (word & 1u) ? static_cast<int>(word >> 1) : 2;
}

// Moves ioNext past null entries of a handed-over list; true when an entry is left at ioNext.
bool SkipNulls(Block* iList, int& ioNext)
{
  while (ioNext <= KEXRawCollPVBlock::Size(iList) && !KEXRawCollPVBlock::Entry(iList, ioNext)) ++ioNext;
  return ioNext <= KEXRawCollPVBlock::Size(iList);
}

KEXStatsTreeDataItem* ItemAt(Block* iList, int iPosition)
{
  return static_cast<KEXStatsTreeDataItem*>(KEXRawCollPVBlock::Entry(iList, iPosition));
}
} // namespace

KEXStatsTreeDataItem::KEXStatsTreeDataItem() : _Children(0) {}

KEXStatsTreeDataItem::~KEXStatsTreeDataItem()
{
  // Most items have no children: they need not know whether a loop is running.
  if (_Children.Size() == 0) return;
  DeletionLoop* loop = tRunningLoop;
  if (loop && loop->deleting == this && loop->depth >= kNestedLoops)
  {
    loop->deleting = nullptr;
    loop->handedOver = KEXRawCollPVBlock::Take(_Children);
    return;
  }
  DeleteAllChildren();
}

unsigned char KEXStatsTreeDataItem::AddChild(KEXStatsTreeDataItem& iChild) { return AddChild(&iChild); }

unsigned char KEXStatsTreeDataItem::AddChild(KEXStatsTreeDataItem* iChild)
{
  if (!iChild) return 0;
  try
  {
    _Children.Append(iChild);
  }
  catch (...)
  {
    // The caller gave the child up: nobody else would delete it.
    delete iChild;
    throw;
  }
  return 1;
}

unsigned char KEXStatsTreeDataItem::DoesNameMatch(const KEXString& iTypeName) const
{
  const KEXString typeName = TypeName();
  return typeName == iTypeName ? 1 : 0;
}

void KEXStatsTreeDataItem::DeleteAllChildren()
{
  if (_Children.Size() != 0)
  {
    DeletionLoop* enclosing = tRunningLoop;
    DeletionLoop loop{nullptr, enclosing ? enclosing->depth + 1 : 1, nullptr};
    const RunningLoopScope running(loop);
    // The item's own list stays in place while its children go, each read again at every step;
    // the lists handed over below it are kept by their blocks: `current` the one being deleted,
    // `waiting` the latest left for later, linked to the ones before it.
    int ownNext = 1;
    Block* current = nullptr;
    int next = 0;
    Block* waiting = nullptr;
    for (;;)
    {
      KEXStatsTreeDataItem* item = nullptr;
      if (current)
      {
        if (!SkipNulls(current, next))
        {
          KEXRawCollPVBlock::Free(current);
          current = waiting;
          if (current)
          {
            waiting = static_cast<Block*>(KEXRawCollPVBlock::Entry(current, 1));
            next = PositionToGoOn(current);
          }
          continue;
        }
        item = ItemAt(current, next++);
      }
      else
      {
        while (ownNext <= _Children.Size() && !_Children[ownNext]) ++ownNext;
        if (ownNext > _Children.Size()) break;
        item = static_cast<KEXStatsTreeDataItem*>(_Children[ownNext++]);
      }
      loop.deleting = item;
      delete item;
      loop.deleting = nullptr;
      Block* handedOver = loop.handedOver;
      if (!handedOver) continue;
      loop.handedOver = nullptr;
      if (current)
      {
        if (SkipNulls(current, next))
        {
          KEXRawCollPVBlock::Entry(current, 1) = waiting;
          if (next > 2) KEXRawCollPVBlock::Entry(current, 2) = EncodedPosition(next);
          waiting = current;
        }
        else
          KEXRawCollPVBlock::Free(current);
      }
      current = handedOver;
      next = 1;
    }
  }
  _Children.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
}
