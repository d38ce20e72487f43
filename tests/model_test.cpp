// Tests of the item base and the tree root: owned children, order and completeness of
// deletion, very deep trees, the root's content and type name, no copies of items or factories.
#include "KEXStatsTreeUtilities.h"
#include "item_access.h"

#include <gtest/gtest.h>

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
  LoggingItem(std::string iName, std::vector<std::string>& ioLog) : _Name(std::move(iName)), _Log(ioLog) {}
  ~LoggingItem() override { _Log.push_back(_Name); }

  const KEXString TypeName() const override { return KEXString("Logging"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(_Name.c_str()); }

private:
  std::string _Name;
  std::vector<std::string>& _Log;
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
} // namespace
