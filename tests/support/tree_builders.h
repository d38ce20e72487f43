// Trees for tests, written as nested values (TreeSpec) and built with the library: the three
// value types, roots (nested ones too) with content, "Group" (a program's own container type that
// keeps the base check), items of any registered type and of a test's own classes. Plus a
// one-line rendering of a built tree.
#ifndef KEXSTATS_TEST_SUPPORT_TREE_BUILDERS_H
#define KEXSTATS_TEST_SUPPORT_TREE_BUILDERS_H

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeDataTree.h"
#include "KEXString.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class SpecKind
{
  S,
  D,
  PickedObject,
  Root,
  Group,
  Registered, // any type made by its registered factory
  Custom,     // an item of a class of the test's own, made by a function
  Strict
};

struct TreeSpec
{
  SpecKind kind = SpecKind::Root;
  std::string text; // the string, the picked object, the root's content or the group's content
  std::string typeName; // of a Registered item
  double value = 0;
  std::vector<TreeSpec> children;
  std::function<KEXStatsTreeDataItem*()> make; // of a Custom item: a new item, owned by the caller
};

TreeSpec S(const std::string& iText, std::vector<TreeSpec> iChildren = {});
TreeSpec D(double iValue, std::vector<TreeSpec> iChildren = {});
TreeSpec P(const std::string& iText, std::vector<TreeSpec> iChildren = {});
TreeSpec Root(std::vector<TreeSpec> iChildren = {}, const std::string& iContent = std::string());
TreeSpec Group(const std::string& iContent = std::string(), std::vector<TreeSpec> iChildren = {});
TreeSpec Strict(const std::string& iContent = std::string(), std::vector<TreeSpec> iChildren = {});
// An item of the type whose factory the program registered, given its content as reading does.
TreeSpec Registered(const std::string& iTypeName, const std::string& iContent = std::string(),
                    std::vector<TreeSpec> iChildren = {});
// An item that iMake creates (a class of the test's own), with the children added to it.
TreeSpec Custom(std::function<KEXStatsTreeDataItem*()> iMake, std::vector<TreeSpec> iChildren = {});

// A program's own item type "Group": a named container that keeps the base IsSameAs, so its
// children are compared and its content is not. Takes every content text.
class GroupItem : public KEXStatsTreeDataItem
{
public:
  explicit GroupItem(const std::string& iContent = std::string());
  const KEXString TypeName() const override;

protected:
  unsigned char ReadItsOwnContent(const KEXString& iContent) override;
  const KEXString Content() override;

private:
  KEXString mName;
};

// A program's own item type "Strict" whose IsSameAs compares its content too: a baseline of
// another type fails as the base check fails it, else the contents must be equal and the
// children match as the base check matches them. Takes every content text.
class StrictItem : public KEXStatsTreeDataItem
{
public:
  explicit StrictItem(const std::string& iContent = std::string());
  const KEXString TypeName() const override;

protected:
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override;
  unsigned char ReadItsOwnContent(const KEXString& iContent) override;
  const KEXString Content() override;

private:
  KEXString mContent;
};

// The factory of a program's own type, as a test program or a loadable library registers it:
// constructing one links it into the library's registry for good. TypeName is the item's.
template <class Item>
class TestTypeFactory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new Item; }

protected:
  const KEXString TypeName() const override { return Item().TypeName(); }
};

// The item of a spec with its subtree; the caller owns it. A Root spec gives a
// KEXStatsTreeDataTree of the library's own class, its content set as reading sets it. Throws
// std::invalid_argument for a Registered type that no factory makes or whose item refuses the
// content (nothing is left allocated then).
KEXStatsTreeDataItem* BuildItem(const TreeSpec& iSpec);
std::unique_ptr<KEXStatsTreeDataItem> Build(const TreeSpec& iSpec);
// The tree of a Root spec, ready to write or compare; throws std::invalid_argument for any other.
std::unique_ptr<KEXStatsTreeDataTree> BuildTree(const TreeSpec& iRootSpec);

// The tree as one line: each item as its type name and quoted content, children in braces
// (__RootOfDataTree__"Demo"{s"a"{d"1.5"},PickedObject"Face.3"}), of any depth.
std::string Render(KEXStatsTreeDataItem& iItem);

#endif
