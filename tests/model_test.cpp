// Tests of the item base and the tree root: owned children, order and completeness of
// deletion, very deep trees, the root's content and type name, no copies of items or factories.
#include "KEXStatsTreeUtilities.h"
#include "member_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
static_assert(!std::is_copy_constructible<KEXStatsTreeDataTree>::value, "a root owns its children");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataTree>::value, "a root owns its children");
static_assert(!std::is_move_constructible<KEXStatsTreeDataTree>::value, "a root owns its children");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItem>::value, "an item owns its children");
static_assert(!std::is_copy_constructible<KEXStatsTreeDataItem_s>::value, "an item owns its children");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItem_s>::value, "an item owns its children");
static_assert(!std::is_copy_constructible<KEXStatsTreeDataItem_d>::value, "an item owns its children");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItem_d>::value, "an item owns its children");
static_assert(!std::is_copy_constructible<KEXStatsTreeDataItem_PickedObject>::value, "an item owns its children");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItem_PickedObject>::value, "an item owns its children");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItemFactory>::value, "assigning would break the registry");
static_assert(!std::is_copy_constructible<KEXStatsTreeDataItem_s_Factory>::value, "a copy would not be registered");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItem_s_Factory>::value, "assigning would break the registry");
static_assert(!std::is_copy_constructible<KEXStatsTreeDataItem_d_Factory>::value, "a copy would not be registered");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItem_d_Factory>::value, "assigning would break the registry");
static_assert(!std::is_copy_constructible<KEXStatsTreeDataItem_PickedObject_Factory>::value,
              "a copy would not be registered");
static_assert(!std::is_copy_assignable<KEXStatsTreeDataItem_PickedObject_Factory>::value,
              "assigning would break the registry");

// An item that records its destruction in a shared log, to check order and count.
class LoggingItem : public KEXStatsTreeDataItem
{
public:
  LoggingItem(std::string iName, std::vector<std::string>& ioLog) : mName(std::move(iName)), mLog(ioLog) {}
  ~LoggingItem() override { mLog.push_back(mName); }

  const KEXString TypeName() const override { return KEXString("Logging"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(mName.c_str()); }

private:
  std::string mName;
  std::vector<std::string>& mLog;
};

// An item that only counts how many of its kind are alive, for trees too large to log.
class CountedItem : public KEXStatsTreeDataItem
{
public:
  CountedItem() { ++sAlive; }
  ~CountedItem() override { --sAlive; }

  const KEXString TypeName() const override { return KEXString("Counted"); }

  static long sAlive;

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }
};

long CountedItem::sAlive = 0;

TEST(DataTreeTest, NewRootIsEmpty)
{
  KEXStatsTreeDataTree root;
  KEXStatsTreeDataItem& item = root;
  EXPECT_EQ(0, ItemAccess::ChildrenOf(root).Size());
  EXPECT_EQ(1, item.TypeName() == "__RootOfDataTree__");
  EXPECT_EQ(0, ItemAccess::ContentOf(root).GetLengthInChar());
}

TEST(DataTreeTest, ReadItsOwnContentKeepsAnyText)
{
  const std::vector<KEXString> texts = {KEXString(""), KEXString("Demo"), KEXString("a|b\\c\n\t"),
                                        KEXString("x") += KEXChar('\0')};
  for (const KEXString& text : texts)
  {
    KEXStatsTreeDataTree root;
    EXPECT_EQ(1, ItemAccess::ReadContent(root, text));
    EXPECT_EQ(1, ItemAccess::ContentOf(root) == text) << "content of length " << text.GetLengthInChar();
  }

  KEXStatsTreeDataTree root;
  ItemAccess::ReadContent(root, "first");
  ItemAccess::ReadContent(root, "second");
  EXPECT_EQ(1, ItemAccess::ContentOf(root) == "second") << "a later content replaces the earlier one";
}

TEST(DataTreeTest, DoesNameMatchOnlyTheExactRootName)
{
  KEXStatsTreeDataTree root;
  EXPECT_EQ(1, root.DoesNameMatch("__RootOfDataTree__"));
  for (const char* other : {"", "s", "d", "PickedObject", "__RootOfDataTree", " __RootOfDataTree__",
                            "__RootOfDataTree__ ", "__rootofdatatree__"})
    EXPECT_EQ(0, root.DoesNameMatch(other)) << "'" << other << "'";
}

TEST(DataItemTest, AddChildTakesItemsInOrderAndRejectsNull)
{
  KEXStatsTreeDataTree root;
  KEXStatsTreeDataItem* first = KEXStatsTreeDataItem_s::New("first");
  KEXStatsTreeDataItem_d* second = KEXStatsTreeDataItem_d::New(2.0);

  EXPECT_EQ(1, root.AddChild(first));
  EXPECT_EQ(0, root.AddChild(static_cast<KEXStatsTreeDataItem*>(nullptr)));
  EXPECT_EQ(1, ItemAccess::ChildrenOf(root).Size()) << "a null child must change nothing";
  EXPECT_EQ(1, root.AddChild(*second));

  KEXRawCollPV& children = ItemAccess::ChildrenOf(root);
  ASSERT_EQ(2, children.Size());
  EXPECT_EQ(first, children[1]);
  EXPECT_EQ(static_cast<KEXStatsTreeDataItem*>(second), children[2]);
}

TEST(DataItemTest, ChildrenOfTypedItemsAreOwnedToo)
{
  std::vector<std::string> log;
  {
    KEXStatsTreeDataItem_s* parent = KEXStatsTreeDataItem_s::New("parent");
    parent->AddChild(new LoggingItem("below s", log));
    KEXStatsTreeDataItem_d* number = KEXStatsTreeDataItem_d::New(1.0);
    number->AddChild(new LoggingItem("below d", log));
    parent->AddChild(number);
    KEXStatsTreeDataTree root;
    root.AddChild(parent);
  }
  EXPECT_EQ((std::vector<std::string>{"below s", "below d"}), log);
}

TEST(DataItemTest, DeletionGoesParentFirstChildByChildEachExactlyOnce)
{
  std::vector<std::string> log;
  {
    // Root holding A, B (holding D) and C.
    KEXStatsTreeDataTree root;
    LoggingItem* b = new LoggingItem("B", log);
    b->AddChild(new LoggingItem("D", log));
    root.AddChild(new LoggingItem("A", log));
    root.AddChild(b);
    root.AddChild(*new LoggingItem("C", log));
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ((std::vector<std::string>{"A", "B", "D", "C"}), log);
}

TEST(DataItemTest, DeletionOfADeeperTreeIsPreOrder)
{
  std::vector<std::string> log;
  // X holding P (holding Q (holding R) and S) and T; deleted directly, not as a root.
  KEXStatsTreeDataItem* x = new LoggingItem("X", log);
  LoggingItem* p = new LoggingItem("P", log);
  LoggingItem* q = new LoggingItem("Q", log);
  q->AddChild(new LoggingItem("R", log));
  p->AddChild(q);
  p->AddChild(new LoggingItem("S", log));
  x->AddChild(p);
  x->AddChild(new LoggingItem("T", log));
  delete x;
  EXPECT_EQ((std::vector<std::string>{"X", "P", "Q", "R", "S", "T"}), log);
}

TEST(DataItemTest, NullEntriesInChildrenAreSkipped)
{
  std::vector<std::string> log;
  {
    KEXStatsTreeDataTree root;
    root.AddChild(new LoggingItem("first", log));
    ItemAccess::ChildrenOf(root).Append(nullptr);
    root.AddChild(new LoggingItem("last", log));
  }
  EXPECT_EQ((std::vector<std::string>{"first", "last"}), log);
}

TEST(DataItemTest, VeryDeepChainIsDeletedWithoutExhaustingTheStack)
{
  const long depth = 1000000;
  {
    KEXStatsTreeDataTree root;
    KEXStatsTreeDataItem* parent = &root;
    for (long level = 0; level < depth; ++level)
    {
      CountedItem* child = new CountedItem;
      parent->AddChild(child);
      parent = child;
    }
    ASSERT_EQ(depth, CountedItem::sAlive);
  }
  EXPECT_EQ(0, CountedItem::sAlive);
}

TEST(DataItemTest, WideTreeIsDeletedCompletely)
{
  {
    KEXStatsTreeDataTree root;
    for (int index = 0; index < 1000; ++index)
    {
      CountedItem* child = new CountedItem;
      for (int grand = 0; grand < 10; ++grand) child->AddChild(new CountedItem);
      root.AddChild(child);
    }
    ASSERT_EQ(11000, CountedItem::sAlive);
  }
  EXPECT_EQ(0, CountedItem::sAlive);
}

// An item of a program's own class whose destructor notes its name with the number of
// children it finds, and may first null the entry of a child it only borrows.
class CensusItem : public KEXStatsTreeDataItem
{
public:
  CensusItem(std::string iName, std::vector<std::string>& ioLog, int iBorrowedPosition = 0)
      : mName(std::move(iName)), mLog(ioLog), mBorrowedPosition(iBorrowedPosition)
  {
  }
  ~CensusItem() override
  {
    mLog.push_back(mName + ":" + std::to_string(_Children.Size()));
    if (mBorrowedPosition > 0 && mBorrowedPosition <= _Children.Size()) _Children[mBorrowedPosition] = nullptr;
  }

  const KEXString TypeName() const override { return KEXString("Census"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(mName.c_str()); }

private:
  std::string mName;
  std::vector<std::string>& mLog;
  int mBorrowedPosition;
};

template <typename Parent>
Parent* WithChildren(Parent* ioParent, std::initializer_list<KEXStatsTreeDataItem*> iChildren)
{
  for (KEXStatsTreeDataItem* child : iChildren) ioParent->AddChild(child);
  return ioParent;
}

// Each destructor runs before the children of its item are deleted, sees them all, and the
// items go in the order of a walk that visits an item before its children.
TEST(DataItemTest, DestructorsOfProgramClassesSeeTheirChildrenAtAnyPosition)
{
  std::vector<std::string> log;
  auto n = [&log](const char* iName, std::initializer_list<KEXStatsTreeDataItem*> iChildren = {}) {
    return WithChildren(new CensusItem(iName, log), iChildren);
  };
  struct Row
  {
    const char* description;
    std::function<KEXStatsTreeDataItem*()> build;
    std::vector<std::string> log;
  };
  const Row rows[] = {
      {"a root holding A, B (holding D holding E) and C",
       [&] { return WithChildren(new KEXStatsTreeDataTree, {n("A"), n("B", {n("D", {n("E")})}), n("C")}); },
       {"A:0", "B:1", "D:1", "E:0", "C:0"}},
      {"the first child has children and siblings after it",
       [&] { return n("X", {n("P", {n("Q", {n("R")}), n("S")}), n("T")}); },
       {"X:2", "P:2", "Q:1", "R:0", "S:0", "T:0"}},
      {"a later child, past the second, has children",
       [&] { return n("X", {n("A"), n("B"), n("C", {n("c1"), n("c2")}), n("D")}); },
       {"X:4", "A:0", "B:0", "C:2", "c1:0", "c2:0", "D:0"}},
      {"every level leaves siblings for later",
       [&] {
         return n("X", {n("A", {n("B", {n("C", {n("c")}), n("b")}), n("a")}), n("x")});
       },
       {"X:2", "A:2", "B:2", "C:1", "c:0", "b:0", "a:0", "x:0"}},
      {"the last item below a child is deep",
       [&] { return n("X", {n("A", {n("a", {n("b", {n("c")})})}), n("B", {n("d")})}); },
       {"X:2", "A:1", "a:1", "b:1", "c:0", "B:1", "d:0"}},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.description);
    log.clear();
    delete row.build();
    EXPECT_EQ(row.log, log);
  }
}

// A destructor that nulls the entry of a child it only borrows keeps that child alive and
// untouched, wherever the borrowed child stands in the deletion.
TEST(DataItemTest, AChildOnlyBorrowedStaysAliveWithItsOwnChildren)
{
  struct Row
  {
    const char* description;
    // Builds the tree around the borrowed item.
    std::function<KEXStatsTreeDataItem*(std::vector<std::string>&, KEXStatsTreeDataItem*)> build;
    std::vector<std::string> log;
  };
  auto n = [](std::vector<std::string>& ioLog, const char* iName,
              std::initializer_list<KEXStatsTreeDataItem*> iChildren = {}, int iBorrowed = 0) {
    return WithChildren(new CensusItem(iName, ioLog, iBorrowed), iChildren);
  };
  const Row rows[] = {
      {"borrowed by the top item",
       [&](std::vector<std::string>& ioLog, KEXStatsTreeDataItem* iBorrowed) {
         return n(ioLog, "X", {n(ioLog, "A"), iBorrowed}, 2);
       },
       {"X:2", "A:0"}},
      {"borrowed by a nested item with siblings after it",
       [&](std::vector<std::string>& ioLog, KEXStatsTreeDataItem* iBorrowed) {
         return n(ioLog, "X", {n(ioLog, "A", {iBorrowed, n(ioLog, "a")}, 1), n(ioLog, "B")});
       },
       {"X:2", "A:2", "a:0", "B:0"}},
      {"borrowed last, below items whose siblings wait",
       [&](std::vector<std::string>& ioLog, KEXStatsTreeDataItem* iBorrowed) {
         return n(ioLog, "X",
                  {n(ioLog, "A", {n(ioLog, "P", {n(ioLog, "x")}), n(ioLog, "Q", {iBorrowed}, 1)}), n(ioLog, "C")});
       },
       {"X:2", "A:2", "P:1", "x:0", "Q:1", "C:0"}},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.description);
    std::vector<std::string> log;
    std::vector<std::string> borrowedLog;
    CensusItem* borrowed = new CensusItem("borrowed", borrowedLog);
    borrowed->AddChild(new CensusItem("kept", borrowedLog));
    delete row.build(log, borrowed);
    EXPECT_EQ(row.log, log);
    EXPECT_TRUE(borrowedLog.empty()) << "the borrowed item or its child was deleted";
    ASSERT_EQ(1, ItemAccess::ChildrenOf(*borrowed).Size());
    KEXStatsTreeDataItem* kept = static_cast<KEXStatsTreeDataItem*>(ItemAccess::ChildrenOf(*borrowed)[1]);
    EXPECT_EQ(0, ItemAccess::ChildrenOf(*kept).Size());
    delete borrowed;
    EXPECT_EQ((std::vector<std::string>{"borrowed:1", "kept:0"}), borrowedLog);
  }
}

// An item of a program's class that owns a whole tree of its own as a member: that tree is
// destroyed while the item is being deleted, and is deleted on its own, not mixed into the
// deletion of the item's children.
class TreeOwningItem : public CensusItem
{
public:
  TreeOwningItem(std::string iName, std::vector<std::string>& ioLog) : CensusItem(std::move(iName), ioLog)
  {
    KEXStatsTreeDataItem* inner = new CensusItem("own-1", ioLog);
    inner->AddChild(new CensusItem("own-1-1", ioLog));
    mOwn.AddChild(inner);
    mOwn.AddChild(new CensusItem("own-2", ioLog));
  }

private:
  KEXStatsTreeDataTree mOwn;
};

TEST(DataItemTest, ATreeOwnedByADestructedItemIsDeletedOnItsOwn)
{
  std::vector<std::string> log;
  KEXStatsTreeDataItem* top = new CensusItem("X", log);
  KEXStatsTreeDataItem* owner = new TreeOwningItem("owner", log);
  owner->AddChild(new CensusItem("child", log));
  top->AddChild(owner);
  top->AddChild(new CensusItem("after", log));
  delete top;
  // The member tree goes before the base part that logs "owner", as members do.
  EXPECT_EQ((std::vector<std::string>{"X:2", "own-1:1", "own-1-1:0", "own-2:0", "owner:1", "child:0", "after:0"}), log);
}

// Random shapes, null entries included: the log of the deletion is the walk that visits
// each item before its children, with every item's own count of entries.
TEST(DataItemTest, RandomTreesAreDeletedInOrderWithEveryChildInPlace)
{
  std::mt19937 random(20261224);
  for (int round = 0; round < 300; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> log;
    int names = 0;
    std::function<KEXStatsTreeDataItem*(int)> grow = [&](int iDepth) -> KEXStatsTreeDataItem* {
      CensusItem* item = new CensusItem("n" + std::to_string(names++), log);
      const int children = iDepth > 7 ? 0 : static_cast<int>(random() % 4);
      for (int index = 0; index < children; ++index)
      {
        if (random() % 6 == 0)
          ItemAccess::ChildrenOf(*item).Append(nullptr);
        else
          item->AddChild(grow(iDepth + 1));
      }
      return item;
    };
    KEXStatsTreeDataItem* top = grow(0);
    std::vector<std::string> expected;
    std::function<void(KEXStatsTreeDataItem&)> visit = [&](KEXStatsTreeDataItem& iItem) {
      KEXRawCollPV& children = ItemAccess::ChildrenOf(iItem);
      expected.push_back(ItemAccess::ContentOf(iItem).operator const char*() + std::string(":") +
                         std::to_string(children.Size()));
      for (int position = 1; position <= children.Size(); ++position)
        if (children[position]) visit(*static_cast<KEXStatsTreeDataItem*>(children[position]));
    };
    visit(*top);
    delete top;
    EXPECT_EQ(expected, log);
  }
}

// A link of a deep chain or comb: its destructor checks that it comes in the expected order
// and still holds its children.
class ChainLink : public KEXStatsTreeDataItem
{
public:
  ChainLink(long iOrder, int iChildren) : mOrder(iOrder), mExpectedChildren(iChildren) {}
  ~ChainLink() override
  {
    if (mOrder != sNextOrder++ || _Children.Size() != mExpectedChildren) ++sFaults;
  }

  const KEXString TypeName() const override { return KEXString("Link"); }

  static long sNextOrder;
  static long sFaults;

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }

private:
  long mOrder;
  int mExpectedChildren;
};

long ChainLink::sNextOrder = 0;
long ChainLink::sFaults = 0;

TEST(DataItemTest, DeepChainsAndCombsOfAProgramClassAreDeletedInOrder)
{
  struct Shape
  {
    const char* description;
    long levels;
    bool sideLeaf;      // each level also holds a childless item
    bool sideLeafFirst; // ... before the item that goes deeper
  };
  // A recursive deletion would need far more than the default stack for either depth.
  const Shape shapes[] = {{"a chain", 1000000, false, false},
                          {"a comb, deep child first", 300000, true, false},
                          {"a comb, deep child last", 300000, true, true}};
  for (const Shape& shape : shapes)
  {
    SCOPED_TRACE(shape.description);
    const long levels = shape.levels;
    // Orders follow the deletion: a level's item, then (when first) its side leaf's turn
    // comes after the whole deeper part.
    const long perLevel = shape.sideLeaf ? 2 : 1;
    std::vector<ChainLink*> spine;
    spine.reserve(static_cast<std::size_t>(levels));
    for (long level = 0; level < levels; ++level)
    {
      const bool bottom = level + 1 == levels;
      const int children = bottom ? 0 : static_cast<int>(perLevel);
      // Deep child first: the spine items go 0, 1, 2, ... and the side leaves come back up.
      // Deep child last: each side leaf comes right after its parent.
      const long order = shape.sideLeaf && shape.sideLeafFirst ? 2 * level : level;
      spine.push_back(new ChainLink(order, children));
    }
    for (long level = 0; level + 1 < levels; ++level)
    {
      ChainLink* parent = spine[static_cast<std::size_t>(level)];
      ChainLink* deeper = spine[static_cast<std::size_t>(level) + 1];
      if (!shape.sideLeaf)
        parent->AddChild(deeper);
      else if (shape.sideLeafFirst)
      {
        parent->AddChild(new ChainLink(2 * level + 1, 0));
        parent->AddChild(deeper);
      }
      else
      {
        parent->AddChild(deeper);
        // Side leaves follow the whole deeper part, innermost first.
        parent->AddChild(new ChainLink(levels + (levels - 2 - level), 0));
      }
    }
    ChainLink::sNextOrder = 0;
    ChainLink::sFaults = 0;
    delete spine.front();
    EXPECT_EQ(0, ChainLink::sFaults);
    EXPECT_EQ(shape.sideLeaf ? 2 * levels - 1 : levels, ChainLink::sNextOrder);
  }
}
} // namespace

// ---- what a destructor sees of the rest of its tree, and when each item's storage goes ----

// The items of one tree, each knowing the children every other item had when the tree was
// built, and a log of what the destructors found otherwise.
struct WatchedTree
{
  struct Entry
  {
    KEXStatsTreeDataItem* item;
    std::vector<void*> children;
    bool destroying = false;
  };
  std::vector<Entry> entries;
  std::vector<std::string> faults;
};

// Its destructor looks at every item of its tree whose destruction has not begun (siblings,
// cousins, its own children, items far away): each must hold the children it was built with.
class InspectingItem : public KEXStatsTreeDataItem
{
public:
  InspectingItem(WatchedTree& ioTree, int iIndex) : mTree(ioTree), mIndex(iIndex) {}
  ~InspectingItem() override
  {
    mTree.entries[static_cast<std::size_t>(mIndex)].destroying = true;
    for (std::size_t other = 0; other < mTree.entries.size(); ++other)
    {
      const WatchedTree::Entry& entry = mTree.entries[other];
      if (entry.destroying) continue;
      KEXRawCollPV& children = ItemAccess::ChildrenOf(*entry.item);
      std::vector<void*> now;
      for (int position = 1; position <= children.Size(); ++position) now.push_back(children[position]);
      if (now != entry.children)
        mTree.faults.push_back("item " + std::to_string(other) + " seen from item " + std::to_string(mIndex) + " holds " +
                               std::to_string(now.size()) + " entries instead of " + std::to_string(entry.children.size()));
    }
  }

  const KEXString TypeName() const override { return KEXString("Inspecting"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }

private:
  WatchedTree& mTree;
  int mIndex;
};

TEST(DataItemTest, DestructorsSeeEveryItemStillToBeDeletedAsItWasBuilt)
{
  struct Shape
  {
    const char* description;
    int levels;  // of the spine
    int siblings; // children of each spine item besides the next spine item
    bool spineFirst;
  };
  // Shallow and deep trees (the deep ones go past the nesting of deletion loops), siblings before
  // and after the item that goes deeper, each sibling with two leaves of its own.
  const Shape shapes[] = {{"a shallow tree, deeper child first", 4, 2, true},
                          {"a shallow tree, deeper child last", 4, 2, false},
                          {"a deep tree, deeper child first", 40, 1, true},
                          {"a deep tree, deeper child last", 40, 1, false}};
  for (const Shape& shape : shapes)
  {
    SCOPED_TRACE(shape.description);
    WatchedTree tree;
    tree.entries.reserve(static_cast<std::size_t>(shape.levels) * (1 + 3 * shape.siblings));
    auto make = [&tree]() {
      const int index = static_cast<int>(tree.entries.size());
      InspectingItem* item = new InspectingItem(tree, index);
      tree.entries.push_back({item, {}});
      return item;
    };
    InspectingItem* top = make();
    InspectingItem* spine = top;
    for (int level = 1; level < shape.levels; ++level)
    {
      InspectingItem* deeper = make();
      if (shape.spineFirst) spine->AddChild(deeper);
      for (int sibling = 0; sibling < shape.siblings; ++sibling)
      {
        InspectingItem* side = make();
        side->AddChild(make());
        side->AddChild(make());
        spine->AddChild(side);
      }
      if (!shape.spineFirst) spine->AddChild(deeper);
      spine = deeper;
    }
    for (WatchedTree::Entry& entry : tree.entries)
    {
      KEXRawCollPV& children = ItemAccess::ChildrenOf(*entry.item);
      for (int position = 1; position <= children.Size(); ++position) entry.children.push_back(children[position]);
    }
    delete top;
    EXPECT_EQ(std::vector<std::string>(), tree.faults);
  }
}

// Logs its destructor and, by its own operator delete, the release of its storage.
class StorageLoggingItem : public KEXStatsTreeDataItem
{
public:
  explicit StorageLoggingItem(int iLevel) : mLevel(iLevel) { sLevels[this] = iLevel; }
  ~StorageLoggingItem() override { sLog.push_back("destroy " + std::to_string(mLevel)); }

  // Not inlined: g++ 12 takes a class's own pair, inlined together, for a mismatched one.
  __attribute__((noinline)) static void* operator new(std::size_t iSize) { return std::malloc(iSize); }
  static void operator delete(void* iBlock)
  {
    sLog.push_back("release " + std::to_string(sLevels[iBlock]));
    std::free(iBlock);
  }

  const KEXString TypeName() const override { return KEXString("StorageLogging"); }

  static std::vector<std::string> sLog;
  // Each item's level by its address, for its operator delete, which finds no object there.
  static std::map<void*, int> sLevels;

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }

private:
  int mLevel;
};

std::vector<std::string> StorageLoggingItem::sLog;
std::map<void*, int> StorageLoggingItem::sLevels;

// In a chain, an item less than 16 levels below the one deleted is released after its whole
// subtree, as a recursive deletion would release it; a deeper one right after its destructors.
TEST(DataItemTest, StorageIsReleasedAfterTheSubtreeUpTo16LevelsDownAndBeforeItBelow)
{
  const int levels = 40;
  StorageLoggingItem* top = new StorageLoggingItem(0);
  StorageLoggingItem* item = top;
  for (int level = 1; level < levels; ++level)
  {
    StorageLoggingItem* child = new StorageLoggingItem(level);
    item->AddChild(child);
    item = child;
  }
  std::vector<std::string> expected;
  for (int level = 0; level < levels; ++level)
  {
    expected.push_back("destroy " + std::to_string(level));
    if (level >= 16) expected.push_back("release " + std::to_string(level));
  }
  for (int level = 15; level >= 0; --level) expected.push_back("release " + std::to_string(level));
  StorageLoggingItem::sLog.clear();
  delete top;
  EXPECT_EQ(expected, StorageLoggingItem::sLog);
}
