// Test trees written as nested values (TreeSpec) and built with the library: the value types,
// nested roots, roots with content, and a program's own item type that keeps the base check.
#ifndef KEXSTATS_DIFF_TESTS_TREE_SPEC_H
#define KEXSTATS_DIFF_TESTS_TREE_SPEC_H

#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeDataTree.h"
#include "stats_test_support.h"

#include <memory>
#include <string>
#include <vector>

enum class SpecKind
{
  S,
  D,
  PickedObject,
  Root,
  Group
};

struct TreeSpec
{
  SpecKind kind = SpecKind::Root;
  std::string text; // the string, the root's content or the group's content
  double value = 0;
  std::vector<TreeSpec> children;
};

inline TreeSpec S(const std::string& iText, std::vector<TreeSpec> iChildren = {})
{
  return {SpecKind::S, iText, 0, std::move(iChildren)};
}
inline TreeSpec D(double iValue, std::vector<TreeSpec> iChildren = {})
{
  return {SpecKind::D, "", iValue, std::move(iChildren)};
}
inline TreeSpec P(const std::string& iText, std::vector<TreeSpec> iChildren = {})
{
  return {SpecKind::PickedObject, iText, 0, std::move(iChildren)};
}
inline TreeSpec Root(std::vector<TreeSpec> iChildren, const std::string& iContent = "")
{
  return {SpecKind::Root, iContent, 0, std::move(iChildren)};
}
inline TreeSpec Group(const std::string& iContent, std::vector<TreeSpec> iChildren = {})
{
  return {SpecKind::Group, iContent, 0, std::move(iChildren)};
}

// A root whose content is set directly (it is protected).
class RootWithContent : public KEXStatsTreeDataTree
{
public:
  explicit RootWithContent(const std::string& iContent) { _TreeContent = ToKEXString(iContent); }
};

// A program's own item type "Group" that keeps the base IsSameAs: its children are compared,
// its content is not.
class GroupItem : public KEXStatsTreeDataItem
{
public:
  explicit GroupItem(const std::string& iContent) : _Text(ToKEXString(iContent)) {}

protected:
  const KEXString TypeName() const override { return "Group"; }
  unsigned char ReadItsOwnContent(const KEXString& iContent) override
  {
    _Text = iContent;
    return 1;
  }
  const KEXString Content() override { return _Text; }

private:
  KEXString _Text;
};

// The item of a spec with its subtree; the caller owns it.
inline KEXStatsTreeDataItem* BuildItem(const TreeSpec& iSpec)
{
  KEXStatsTreeDataItem* item = nullptr;
  switch (iSpec.kind)
  {
  case SpecKind::S: item = KEXStatsTreeDataItem_s::New(ToKEXString(iSpec.text)); break;
  case SpecKind::D: item = KEXStatsTreeDataItem_d::New(iSpec.value); break;
  case SpecKind::PickedObject: item = KEXStatsTreeDataItem_PickedObject::New(ToKEXString(iSpec.text)); break;
  case SpecKind::Root: item = new RootWithContent(iSpec.text); break;
  case SpecKind::Group: item = new GroupItem(iSpec.text); break;
  }
  for (const TreeSpec& child : iSpec.children) item->AddChild(BuildItem(child));
  return item;
}

inline std::unique_ptr<KEXStatsTreeDataItem> Build(const TreeSpec& iSpec)
{
  return std::unique_ptr<KEXStatsTreeDataItem>(BuildItem(iSpec));
}

#endif
