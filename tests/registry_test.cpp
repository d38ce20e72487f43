// Tests of the factory registry as the library leaves it at load: its order, lookup by type
// name and the blank items that its factories create.
#include "KEXStatsTreeUtilities.h"
#include "member_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ItemPtr = std::unique_ptr<KEXStatsTreeDataItem>;

// The factory hands back a raw pointer, which goes straight into a unique_ptr, so the tests own
// what they get and an unregistered name gives an empty pointer that they can compare with null.
ItemPtr NewByName(const char* iTypeName)
{
  KEXString typeName(iTypeName);
  ItemPtr item(KEXStatsTreeDataItemFactory::New(typeName));
  EXPECT_EQ(1, typeName == iTypeName) << "New must not change the name it is given";
  return item;
}

TEST(RegistryTest, AfterLoadTheListReadsSThenDThenPickedObject)
{
  std::vector<std::string> names;
  // The bound keeps a broken chain from hanging the test: three factories end the walk at null,
  // while a chain that loops back stops after ten names and then fails the comparison.
  for (const KEXStatsTreeDataItemFactory* factory = FactoryAccess::Head(); factory && names.size() < 10;
       factory = FactoryAccess::NextOf(*factory))
    names.push_back(static_cast<const char*>(FactoryAccess::TypeNameOf(*factory)));
  EXPECT_EQ((std::vector<std::string>{"s", "d", "PickedObject"}), names);
}

TEST(RegistryTest, NewGivesABlankItemOfTheNamedClass)
{
  const ItemPtr s = NewByName("s");
  ASSERT_NE(nullptr, KEXStatsTreeDataItem_s::DynamicCast(s.get()));
  // The text starts non-empty so that a getter that returns 1 without writing to it is caught;
  // 99.0 does the same for the number below.
  KEXString text("not blank");
  EXPECT_EQ(1, KEXStatsTreeDataItem_s::GetString(*s, text));
  EXPECT_EQ(0, text.GetLengthInChar());
  EXPECT_EQ(0, ItemAccess::ChildrenOf(*s).Size());

  const ItemPtr picked = NewByName("PickedObject");
  ASSERT_NE(nullptr, KEXStatsTreeDataItem_PickedObject::DynamicCast(picked.get()));
  text = "not blank";
  EXPECT_EQ(1, KEXStatsTreeDataItem_PickedObject::GetString(*picked, text));
  EXPECT_EQ(0, text.GetLengthInChar());
  EXPECT_EQ(0, ItemAccess::ChildrenOf(*picked).Size());

  const ItemPtr d = NewByName("d");
  ASSERT_NE(nullptr, KEXStatsTreeDataItem_d::DynamicCast(d.get()));
  double value = 99.0;
  EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*d, value));
  EXPECT_EQ(0.0, value);
  EXPECT_EQ(0, ItemAccess::ChildrenOf(*d).Size());
}

TEST(RegistryTest, EveryCallGivesANewItem)
{
  for (const char* name : {"s", "d", "PickedObject"})
  {
    // Both items must be alive together: if the first were freed before the second was made, the
    // allocator could hand out the same address again and the comparison would prove nothing.
    const ItemPtr first = NewByName(name);
    const ItemPtr second = NewByName(name);
    ASSERT_NE(nullptr, first) << name;
    ASSERT_NE(nullptr, second) << name;
    EXPECT_NE(first.get(), second.get()) << name;
    EXPECT_EQ(1, first->TypeName() == name);
  }
}

TEST(RegistryTest, NamesWithoutAFactoryGiveNull)
{
  struct Case
  {
    const char* description;
    const char* name;
  };
  // A lookup matches the whole name exactly. Trimming is the work of the reader's ReadTypeName, so
  // here a name with white space around it is simply unknown.
  const Case cases[] = {
      {"the root has no factory", "__RootOfDataTree__"},
      {"empty name", ""},
      {"unknown name", "x"},
      {"names are not trimmed", " s"},
      {"trailing white space", "d\n"},
      {"case matters", "pickedobject"},
      {"prefix of a name", "Picked"},
  };
  for (const Case& c : cases) EXPECT_EQ(nullptr, NewByName(c.name)) << c.description;
}

// Threads that read files at once look names up at once: each must find every name, and no
// name where none is registered.
TEST(RegistryTest, LookupsOnManyThreadsAtOnceFindTheRightClass)
{
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 8; ++thread)
  {
    // A failed ASSERT returns from this lambda alone, so it ends one thread's rounds while the
    // others run on.
    threads.emplace_back([] {
      for (int round = 0; round < 2000; ++round)
      {
        ASSERT_NE(nullptr, KEXStatsTreeDataItem_s::DynamicCast(NewByName("s").get()));
        ASSERT_NE(nullptr, KEXStatsTreeDataItem_d::DynamicCast(NewByName("d").get()));
        ASSERT_NE(nullptr, KEXStatsTreeDataItem_PickedObject::DynamicCast(NewByName("PickedObject").get()));
        ASSERT_EQ(nullptr, NewByName("__RootOfDataTree__"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST(RegistryTest, FactoryDoesNameMatch)
{
  std::vector<const KEXStatsTreeDataItemFactory*> factories;
  for (const KEXStatsTreeDataItemFactory* factory = FactoryAccess::Head(); factory && factories.size() < 10;
       factory = FactoryAccess::NextOf(*factory))
    factories.push_back(factory);
  // The array of names below has three entries and is indexed by factory position, so a longer
  // list would read past its end.
  ASSERT_EQ(3u, factories.size());
  const char* names[] = {"s", "d", "PickedObject"};
  for (std::size_t index = 0; index < factories.size(); ++index)
  {
    // A factory must accept the name at its own position and refuse the other two: the one at
    // index 1 answers 0, 1, 0.
    for (const char* name : names)
      EXPECT_EQ(std::string(name) == names[index] ? 1 : 0, factories[index]->DoesNameMatch(name))
          << "factory " << names[index] << " asked for " << name;
    EXPECT_EQ(0, factories[index]->DoesNameMatch(""));
  }
}

TEST(RegistryTest, CreateBlankItemMatchesTheFactoryName)
{
  int visited = 0;
  for (const KEXStatsTreeDataItemFactory* factory = FactoryAccess::Head(); factory && visited < 10;
       factory = FactoryAccess::NextOf(*factory), ++visited)
  {
    const ItemPtr item(factory->CreateBlankItem());
    ASSERT_NE(nullptr, item);
    // Item and factory each supply the name through a TypeName of their own, so the two could
    // drift apart.
    EXPECT_EQ(1, item->TypeName() == FactoryAccess::TypeNameOf(*factory));
  }
}
} // namespace
