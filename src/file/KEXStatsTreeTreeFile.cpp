// Whole trees to and from stats files: the root's file operations and the item's Read and
// Write, which go through the tree without recursion so that no depth can overflow the stack.
#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeDataTree.h"
#include "KEXStatsTreeReadableFile.h"
#include "KEXStatsTreeReport.h"
#include "KEXStatsTreeWalk.h"
#include "KEXStatsTreeWritableFile.h"

#include <memory>
#include <vector>

namespace
{
// An item whose list of children is still being read. Wrapping the pointer in a type of
// this file keeps the container's code out of the library's exported symbols.
struct UnfinishedItem
{
  KEXStatsTreeDataItem* item;
};

// The items whose lists of children are being read, outermost first. The outermost is the
// item Read was called on, which its caller owns; every other one belongs to nobody else
// until it joins its parent, so whatever ends the read before that (a failure, or an
// exception such as std::bad_alloc leaving Read) deletes it, innermost first.
class UnfinishedItems
{
public:
  explicit UnfinishedItems(KEXStatsTreeDataItem& iOutermost) { mItems.push_back({&iOutermost}); }
  ~UnfinishedItems()
  {
    while (mItems.size() > 1) delete Pop();
  }
  UnfinishedItems(const UnfinishedItems&) = delete;
  UnfinishedItems& operator=(const UnfinishedItems&) = delete;

  // Takes ownership of a new child, deleting it if it cannot be kept.
  void Push(KEXStatsTreeDataItem* iChild)
  {
    try
    {
      mItems.push_back({iChild});
    }
    catch (...)
    {
      delete iChild;
      throw;
    }
  }

  // The innermost item, handed back to the caller (never the outermost one).
  KEXStatsTreeDataItem* Pop()
  {
    KEXStatsTreeDataItem* innermost = mItems.back().item;
    mItems.pop_back();
    return innermost;
  }

  KEXStatsTreeDataItem& Innermost() const { return *mItems.back().item; }
  bool OnlyOutermost() const { return mItems.size() == 1; }

private:
  std::vector<UnfinishedItem> mItems;
};
} // namespace

unsigned char KEXStatsTreeDataTree::WriteToFile(const KEXUnicodeString& iPath)
{
  KEXStatsTreeWritableFile file(iPath);
  const bool written = file.IsFileOpen() && file.WritePrefix() && Write(file, -1) && file.WriteNewLine();
  // The final line feed writes out what is buffered, and the close reports a write that failed
  // late (a network file system's): a full disk shows at either.
  const bool closed = file.CloseFile() != 0;
  if (!written || !closed)
  {
    KEXStatsTreeReport::CouldNotWrite(iPath);
    return 0;
  }
  return 1;
}

KEXStatsTreeDataTree* KEXStatsTreeDataTree::ReadFromFile(const KEXUnicodeString& iPath)
{
  KEXStatsTreeReadableFile file(iPath);
  if (!file.IsFileOpen())
  {
    KEXStatsTreeReport::CouldNotOpen(iPath);
    return nullptr;
  }
  std::unique_ptr<KEXStatsTreeDataTree> root(new KEXStatsTreeDataTree);
  if (!root->Read(file)) return nullptr;
  return root.release();
}

unsigned char KEXStatsTreeDataItem::Write(KEXStatsTreeWritableFile& iFile, int iLevel)
{
  using KEXStatsTreeWalk::Next;
  struct Children
  {
    int Count(KEXStatsTreeDataItem& iItem) const { return iItem._Children.Size(); }
    KEXStatsTreeDataItem& At(KEXStatsTreeDataItem& iItem, int iPosition) const
    {
      return *static_cast<KEXStatsTreeDataItem*>(iItem._Children[iPosition]);
    }
  };
  // Each item's record on entering it, the end of its list of children on leaving it.
  struct Writer
  {
    KEXStatsTreeWritableFile& file;
    const int level; // of the item Write was called on

    Next Enter(KEXStatsTreeDataItem& iItem, const KEXStatsTreeWalk::Place& iPlace)
    {
      const int itemLevel = level + static_cast<int>(iPlace.Depth());
      if (itemLevel >= 0 && (!file.WriteIndentation(itemLevel + 1) || !file.WriteTypeName(iItem.TypeName())))
        return Next::Stop;
      return file.WriteItemContent(iItem.Content()) ? Next::IntoChildren : Next::Stop;
    }
    bool Leave(KEXStatsTreeDataItem&, const KEXStatsTreeWalk::Place&) { return file.WriteEndOfChildren() != 0; }
  };
  return KEXStatsTreeWalk::Walk(*this, Children(), Writer{iFile, iLevel}) ? 1 : 0;
}

unsigned char KEXStatsTreeDataItem::Read(KEXStatsTreeReadableFile& iFile)
{
  KEXString content;
  auto readContent = [&iFile, &content](KEXStatsTreeDataItem& iItem) {
    if (!iFile.ReadItemContent(content))
    {
      KEXStatsTreeReport::ReadError(iItem.TypeName());
      return false;
    }
    if (!iItem.ReadItsOwnContent(content))
    {
      KEXStatsTreeReport::RefusedContent(iItem.TypeName());
      return false;
    }
    return true;
  };
  if (!readContent(*this)) return 0;

  // Each unfinished child joins its parent only once it and its whole subtree have been read.
  UnfinishedItems open(*this);
  // A failure of the innermost item ends every enclosing read: each unfinished child is
  // reported and deleted, innermost first, as a recursive reader would unwind.
  auto fail = [&open]() -> unsigned char {
    while (!open.OnlyOutermost())
    {
      KEXStatsTreeReport::ReadFailed(open.Innermost().TypeName());
      delete open.Pop();
    }
    return 0;
  };
  KEXString typeName;
  for (;;)
  {
    const bool named = iFile.ReadTypeName(typeName) != 0;
    // A read that failed can cut a name short or make it look like the end of a list: the
    // tree read so far must not pass for the file's.
    if (iFile.MetReadError())
    {
      KEXStatsTreeReport::ReadError(open.Innermost().TypeName());
      return fail();
    }
    if (!named)
    {
      if (open.OnlyOutermost()) return 1;
      KEXStatsTreeDataItem* complete = open.Pop();
      open.Innermost().AddChild(complete);
      continue;
    }
    KEXStatsTreeDataItem* child = KEXStatsTreeDataItemFactory::New(typeName);
    if (!child)
    {
      KEXStatsTreeReport::NoTakers(typeName);
      return fail();
    }
    open.Push(child);
    if (!readContent(*child)) return fail();
  }
}
