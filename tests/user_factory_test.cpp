// Tests of a program's own factories, constructed after load: one for "s", which takes "s"
// over from the library's factory, and one whose name is set and changed after its
// construction. In a program of its own, since the registry only grows.
#include "KEXStatsTreeUtilities.h"
#include "member_access.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
using ItemPtr = std::unique_ptr<KEXStatsTreeDataItem>;

// A string item of the program's own, under the library's type name "s".
class UserStringItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("s"); }

  KEXString mText;

protected:
  unsigned char ReadItsOwnContent(const KEXString& iContent) override
  {
    mText = iContent;
    return 1;
  }
  const KEXString Content() override { return mText; }
};

class UserStringFactory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new UserStringItem; }

protected:
  const KEXString TypeName() const override { return KEXString("s"); }
};

// A factory whose name is given, and may change, after its construction; it counts how often
// it is asked for its name.
class RenamedFactory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new UserStringItem; }

  std::string mName = "not named yet";
  mutable int mNameRequests = 0;

protected:
  const KEXString TypeName() const override
  {
    ++mNameRequests;
    return KEXString(mName.c_str());
  }
};

ItemPtr NewByName(const char* iTypeName)
{
  KEXString typeName(iTypeName);
  return ItemPtr(KEXStatsTreeDataItemFactory::New(typeName));
}

bool IsUserItem(KEXStatsTreeDataItem* iItem) { return dynamic_cast<UserStringItem*>(iItem) != nullptr; }

// One test, since the steps depend on the order: before, at and after the construction.
TEST(UserFactoryTest, LaterFactoryForSBecomesTheHeadAndIsUsed)
{
  KEXStatsTreeDataItemFactory* libraryHead = FactoryAccess::Head();
  ASSERT_NE(nullptr, libraryHead);
  ASSERT_EQ(1, FactoryAccess::TypeNameOf(*libraryHead) == "s");
  const ItemPtr before = NewByName("s");
  ASSERT_NE(nullptr, before);
  EXPECT_FALSE(IsUserItem(before.get()));

  // Factories stay registered for the rest of the process, so this one lives as long.
  static UserStringFactory userFactory;
  EXPECT_EQ(&userFactory, FactoryAccess::Head());
  EXPECT_EQ(libraryHead, FactoryAccess::NextOf(userFactory));
  EXPECT_EQ(1, userFactory.DoesNameMatch("s"));

  const ItemPtr after = NewByName("s");
  ASSERT_NE(nullptr, after);
  EXPECT_TRUE(IsUserItem(after.get())) << "the factory nearest the head answers first";

  const ItemPtr number = NewByName("d");
  ASSERT_NE(nullptr, KEXStatsTreeDataItem_d::DynamicCast(number.get())) << "other names keep their factories";
  const ItemPtr picked = NewByName("PickedObject");
  EXPECT_NE(nullptr, KEXStatsTreeDataItem_PickedObject::DynamicCast(picked.get()));
  EXPECT_EQ(nullptr, NewByName("x"));

  // Reading a stats file creates its "s" items through the registry, so through this factory.
  const ScratchDir scratch;
  const std::string path = scratch.File("read.stats");
  {
    KEXStatsTreeDataTree written;
    written.AddChild(KEXStatsTreeDataItem_s::New("by the library"));
    written.AddChild(KEXStatsTreeDataItem_d::New(2.5));
    ASSERT_EQ(1, written.WriteToFile(path.c_str()));
  }
  std::unique_ptr<KEXStatsTreeDataTree> read(KEXStatsTreeDataTree::ReadFromFile(path.c_str()));
  std::remove(path.c_str());
  ASSERT_NE(nullptr, read);
  KEXRawCollPV& children = ItemAccess::ChildrenOf(*read);
  ASSERT_EQ(2, children.Size());
  KEXStatsTreeDataItem* first = static_cast<KEXStatsTreeDataItem*>(children[1]);
  ASSERT_TRUE(IsUserItem(first));
  EXPECT_EQ(1, static_cast<UserStringItem*>(first)->mText == "by the library");
  EXPECT_NE(nullptr, KEXStatsTreeDataItem_d::DynamicCast(static_cast<KEXStatsTreeDataItem*>(children[2])));
}
// Every lookup asks each factory for its name, in list order, so a name given or changed after
// the construction counts from the next lookup on.
TEST(UserFactoryTest, LookupsAskEveryFactoryForItsNameEachTime)
{
  static RenamedFactory factory; // registered for the rest of the process
  ASSERT_EQ(&factory, FactoryAccess::Head());
  EXPECT_EQ(nullptr, NewByName("late")) << "looked up before the factory is named";
  factory.mName = "late";
  const ItemPtr late = NewByName("late");
  EXPECT_TRUE(IsUserItem(late.get())) << "a factory named after its construction is found";

  factory.mNameRequests = 0;
  const char* const names[] = {"late", "s", "d", "PickedObject", "x"};
  for (int lookup = 0; lookup < 10; ++lookup) NewByName(names[lookup % 5]);
  EXPECT_EQ(10, factory.mNameRequests) << "the head is asked once in each lookup, whatever name is looked up";

  factory.mName = "renamed";
  EXPECT_EQ(nullptr, NewByName("late"));
  EXPECT_TRUE(IsUserItem(NewByName("renamed").get())) << "a changed name is followed at the next lookup";
  EXPECT_NE(nullptr, KEXStatsTreeDataItem_s::DynamicCast(NewByName("s").get())) << "the factories after it still answer";
}
} // namespace
