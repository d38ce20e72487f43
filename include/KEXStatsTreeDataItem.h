// KEXStatsTreeDataItem: the abstract item of a statistics tree. An item owns its children,
// names its type, gives its payload as content text and takes it back from such text.
#ifndef KEXStatsTreeDataItem_h
#define KEXStatsTreeDataItem_h

#include "KEXStatsTreeExport.h"
#include "foundation/KEXRawCollPV.h"
#include "foundation/KEXString.h"

class KEXStatsTreeReadableFile;
class KEXStatsTreeWritableFile;

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem
{
public:
  KEXStatsTreeDataItem();
  // Deletes the whole subtree: the children in the order added, each child's subtree before
  // the next child, and every item's own destructors before its children, so that the
  // destructor of a derived class still finds its children in _Children; it may set an entry
  // of _Children to null to keep that child alive (one it only borrows). While any destructor
  // runs, every item still to be deleted holds its children untouched, and an item whose
  // children are being deleted keeps its _Children as they were meanwhile. Nothing is
  // allocated, and any depth fits a small stack: the item deleted and the items less than 16
  // levels below it (its children being level 1) have their storage released (their
  // operator delete called) after their whole subtree, as a recursive deletion would; an item
  // 16 or more levels below hands its children over to the deletion running above it, so its
  // storage is released right after its own destructors, before its children are deleted.
  virtual ~KEXStatsTreeDataItem();

  // An item owns its children: a copy would delete them twice.
  KEXStatsTreeDataItem(const KEXStatsTreeDataItem&) = delete;
  KEXStatsTreeDataItem& operator=(const KEXStatsTreeDataItem&) = delete;

  // The name by which stats files, the factory registry and casts know the item's type.
  virtual const KEXString TypeName() const = 0;

  // 1 when TypeName() equals iTypeName exactly, else 0.
  virtual unsigned char DoesNameMatch(const KEXString& iTypeName) const;

  // Compares this (current) item with a baseline item: the type names, then the children
  // pair by pair. Type and child-count mismatches are printed as report lines on std::cout.
  // Returns 1 when they match, else 0. Items of the class KEXStatsTreeDataTree itself nested
  // as children are compared without recursion, so chains of them may be of any depth. Every
  // other class that keeps or calls this base operation (a class of the program's own derived
  // from KEXStatsTreeDataTree included) gets its full answer from it, at the cost of one
  // level of recursion per nested item of such a class: about 350 bytes of stack per level
  // with g++ -O2 (more without optimisation), so about 23,000 such levels fit 8 MiB.
  virtual unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline);

  // Appends the item to the children and takes ownership of it; returns 1. When the
  // children's storage cannot grow, the item is deleted (with its subtree) and the
  // std::bad_alloc reaches the caller: ownership passes in every case.
  unsigned char AddChild(KEXStatsTreeDataItem& iChild);
  // As above; a null pointer returns 0 and changes nothing.
  unsigned char AddChild(KEXStatsTreeDataItem* iChild);

protected:
  // Sets the payload from content text; 1 when the text was taken, 0 when it makes no sense
  // for the type.
  virtual unsigned char ReadItsOwnContent(const KEXString& iContent) = 0;

  // The payload as the content text that ReadItsOwnContent takes back.
  virtual const KEXString Content() = 0;

  // Deletes every child with its subtree, in the order the children were added, and empties
  // _Children. Allocates nothing and never throws.
  void DeleteAllChildren();

  // Compares the children with those of the baseline item, pair by pair by position, after
  // checking the type names; prints type and child-count mismatches. 1 when all match.
  unsigned char CompareChildren(KEXStatsTreeDataItem& iBaseline);

  // Reads this item's content field and then its children's records from the file, creating
  // every child through the factory registry. On failure prints the report lines, deletes
  // the child being read and returns 0; children already taken stay in _Children.
  unsigned char Read(KEXStatsTreeReadableFile& iFile);

  // Writes this item's record at the given level (a negative level writes no indentation
  // and no type-name field) with its whole subtree. 0 at the first failed write.
  unsigned char Write(KEXStatsTreeWritableFile& iFile, int iLevel);

  // The owned children, in the order added; entries are KEXStatsTreeDataItem*.
  KEXRawCollPV _Children;
};

#endif
