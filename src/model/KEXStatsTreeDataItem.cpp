// The abstract item: ownership of children, their deletion without recursion or allocation,
// and the match of type names.
#include "KEXStatsTreeDataItem.h"

#include <cstdint>

namespace
{
// A subtree is deleted by one loop, in the destructor of its top item. Every item that loop
// deletes has its derived destructors run first, with its children still in place; its base
// destructor then hands the children over to the loop instead of deleting them, so the C++
// stack never grows with the depth of the tree.
struct DeletionLoop
{
  DeletionLoop() : deleting(nullptr), handedOver(0) {}

  // The item the loop is deleting right now; only its base destructor hands children over.
  KEXStatsTreeDataItem* deleting;
  // Where that item's children arrive.
  KEXRawCollPV handedOver;
};

thread_local DeletionLoop* tRunningLoop = nullptr;

// Makes a loop the one running on this thread while it lives. A destructor of a program's
// class may delete another tree of its own; that tree gets a loop of its own.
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

// A list left for later keeps, in its slots already consumed, the holder of the list before
// it (slot 1) and, when slot 2 is consumed too, the position to go on from as an odd word,
// which no item pointer is.
static_assert(alignof(KEXStatsTreeDataItem) >= 2, "item pointers must leave the lowest bit free");

void* EncodedPosition(int iPosition)
{
  return reinterpret_cast<void*>((static_cast<std::uintptr_t>(iPosition) << 1) | 1u);
}

bool IsEncodedPosition(const void* iWord) { return (reinterpret_cast<std::uintptr_t>(iWord) & 1u) != 0; }

int DecodedPosition(const void* iWord) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(iWord) >> 1); }

// Moves ioNext past null entries; true when an entry is left at ioNext.
bool SkipNulls(const KEXRawCollPV& iList, int& ioNext)
{
  while (ioNext <= iList.Size() && !iList[ioNext]) ++ioNext;
  return ioNext <= iList.Size();
}
} // namespace

KEXStatsTreeDataItem::KEXStatsTreeDataItem() : _Children(0) {}

KEXStatsTreeDataItem::~KEXStatsTreeDataItem()
{
  DeletionLoop* loop = tRunningLoop;
  if (loop && loop->deleting == this)
  {
    loop->deleting = nullptr;
    loop->handedOver.Swap(_Children);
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
  if (_Children.Size() == 0)
  {
    _Children.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
    return;
  }
  // A local class has the access of this member function to the children of other items.
  struct Walk
  {
    // Deletes the entries of ioList from iNext on, with their subtrees, and empties it.
    //
    // A list that still has entries when an item of it hands children over is left for later
    // in the collection of a childless item still to be deleted: the last item, in deletion
    // order, below those children, so it is reached exactly when the list is due again.
    // `parkedIn` is that item for the latest such list. When that last item has null entries
    // only, its collection cannot be borrowed without losing them, and the handed-over
    // children are deleted by a nested walk instead.
    static void DeleteEntries(DeletionLoop& ioLoop, KEXRawCollPV& ioList, int iNext)
    {
      KEXRawCollPV current(0);
      current.Swap(ioList);
      int next = iNext;
      KEXStatsTreeDataItem* parkedIn = nullptr;

      auto park = [&](KEXStatsTreeDataItem* iHolder) {
        current[1] = parkedIn;
        if (next > 2) current[2] = EncodedPosition(next);
        current.Swap(iHolder->_Children);
        parkedIn = iHolder;
      };
      auto resume = [&]() {
        current.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
        current.Swap(parkedIn->_Children);
        parkedIn = static_cast<KEXStatsTreeDataItem*>(current[1]);
        next = IsEncodedPosition(current[2]) ? DecodedPosition(current[2]) : 2;
      };

      for (;;)
      {
        if (!SkipNulls(current, next))
        {
          if (!parkedIn) break;
          // The holder never came up: a destructor above it took it out of the tree.
          resume();
          continue;
        }
        KEXStatsTreeDataItem* item = static_cast<KEXStatsTreeDataItem*>(current[next++]);
        // The holder is the last item of everything handed over since; it finds its own
        // empty collection again before its destructors run.
        if (item == parkedIn) resume();
        ioLoop.deleting = item;
        delete item;
        int first = 1;
        if (!SkipNulls(ioLoop.handedOver, first))
        {
          ioLoop.handedOver.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
          continue;
        }
        if (SkipNulls(current, next))
        {
          KEXStatsTreeDataItem* holder = LastToDelete(ioLoop.handedOver);
          if (holder->_Children.Size() != 0)
          {
            DeleteEntries(ioLoop, ioLoop.handedOver, first);
            continue;
          }
          park(holder);
        }
        current.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
        current.Swap(ioLoop.handedOver);
        next = first;
      }
      current.RemoveAll(KEXCollec::KEXCollec_KeepObjects);
    }

    // The last item, in deletion order, of the subtrees of the entries of iList (not all null).
    static KEXStatsTreeDataItem* LastToDelete(const KEXRawCollPV& iList)
    {
      KEXStatsTreeDataItem* item = nullptr;
      const KEXRawCollPV* children = &iList;
      for (int position = children->Size();; position = children->Size())
      {
        while (position > 0 && !(*children)[position]) --position;
        if (position == 0) return item;
        item = static_cast<KEXStatsTreeDataItem*>((*children)[position]);
        children = &item->_Children;
      }
    }
  };

  DeletionLoop loop;
  const RunningLoopScope running(loop);
  Walk::DeleteEntries(loop, _Children, 1);
}
