// Building trees from specs, and rendering them.
#include "tree_builders.h"

#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeWalk.h"
#include "kex_text.h"
#include "member_access.h"

#include <stdexcept>
#include <utility>

namespace
{
// The part that all the builders below share. It leaves value, typeName and make at their
// defaults, and D, Registered and Custom each fill in the one they need afterwards.
TreeSpec Spec(SpecKind iKind, const std::string& iText, std::vector<TreeSpec> iChildren)
{
  TreeSpec spec;
  spec.kind = iKind;
  spec.text = iText;
  spec.children = std::move(iChildren);
  return spec;
}
} // namespace

TreeSpec S(const std::string& iText, std::vector<TreeSpec> iChildren)
{
  return Spec(SpecKind::S, iText, std::move(iChildren));
}
TreeSpec D(double iValue, std::vector<TreeSpec> iChildren)
{
  TreeSpec spec = Spec(SpecKind::D, "", std::move(iChildren));
  spec.value = iValue;
  return spec;
}
TreeSpec P(const std::string& iText, std::vector<TreeSpec> iChildren)
{
  return Spec(SpecKind::PickedObject, iText, std::move(iChildren));
}
// The children come first here and the content second, the reverse of Group and Strict, since
// roots in tests often have no content.
TreeSpec Root(std::vector<TreeSpec> iChildren, const std::string& iContent)
{
  return Spec(SpecKind::Root, iContent, std::move(iChildren));
}
TreeSpec Group(const std::string& iContent, std::vector<TreeSpec> iChildren)
{
  return Spec(SpecKind::Group, iContent, std::move(iChildren));
}
TreeSpec Strict(const std::string& iContent, std::vector<TreeSpec> iChildren)
{
  return Spec(SpecKind::Strict, iContent, std::move(iChildren));
}
TreeSpec Registered(const std::string& iTypeName, const std::string& iContent, std::vector<TreeSpec> iChildren)
{
  TreeSpec spec = Spec(SpecKind::Registered, iContent, std::move(iChildren));
  spec.typeName = iTypeName;
  return spec;
}
// iMake is stored, not called: BuildItem calls it each time the spec is built, so it must return a
// new item on every call.
TreeSpec Custom(std::function<KEXStatsTreeDataItem*()> iMake, std::vector<TreeSpec> iChildren)
{
  TreeSpec spec = Spec(SpecKind::Custom, "", std::move(iChildren));
  spec.make = std::move(iMake);
  return spec;
}

GroupItem::GroupItem(const std::string& iContent) : mName(ToKEXString(iContent)) {}

const KEXString GroupItem::TypeName() const { return KEXString("Group"); }

unsigned char GroupItem::ReadItsOwnContent(const KEXString& iContent)
{
  mName = iContent;
  return 1;
}

const KEXString GroupItem::Content() { return mName; }

StrictItem::StrictItem(const std::string& iContent) : mContent(ToKEXString(iContent)) {}

const KEXString StrictItem::TypeName() const { return KEXString("Strict"); }

// A baseline of another type is left to the base check alone. For one of the same type both
// conditions must hold: equal content, and a result of 1 from the base check.
unsigned char StrictItem::IsSameAs(KEXStatsTreeDataItem& iBaseline)
{
  if (iBaseline.TypeName() != TypeName()) return KEXStatsTreeDataItem::IsSameAs(iBaseline);
  const bool sameContent = mContent == ItemAccess::ContentOf(iBaseline);
  // Worked out before the && below, so that the base check runs even when the contents differ.
  // Folded into the return statement it would be skipped then, along with whatever it reports
  // about the children.
  const bool sameChildren = KEXStatsTreeDataItem::IsSameAs(iBaseline) == 1;
  return sameContent && sameChildren ? 1 : 0;
}

unsigned char StrictItem::ReadItsOwnContent(const KEXString& iContent)
{
  mContent = iContent;
  return 1;
}

const KEXString StrictItem::Content() { return mContent; }

namespace
{
// The root's content is protected: it is set the way reading a file sets it.
KEXStatsTreeDataTree* NewRoot(const std::string& iContent)
{
  auto* root = new KEXStatsTreeDataTree;
  ItemAccess::ReadContent(*root, ToKEXString(iContent));
  return root;
}

KEXStatsTreeDataItem* NewRegistered(const std::string& iTypeName, const std::string& iContent)
{
  KEXString typeName = ToKEXString(iTypeName);
  // The unique_ptr deletes the item if its content is refused and the throw below leaves the
  // function; release() then hands a finished item to the caller.
  std::unique_ptr<KEXStatsTreeDataItem> item(KEXStatsTreeDataItemFactory::New(typeName));
  if (!item) throw std::invalid_argument("no factory makes items of type " + iTypeName);
  if (ItemAccess::ReadContent(*item, ToKEXString(iContent)) != 1)
    throw std::invalid_argument("a " + iTypeName + " item refuses the content " + iContent);
  return item.release();
}
} // namespace

// Makes the item itself first, content included, then calls itself for each child, so a subtree is
// complete before it is added to its parent. Children keep the order of the spec, which comparing
// and rendering depend on.
KEXStatsTreeDataItem* BuildItem(const TreeSpec& iSpec)
{
  KEXStatsTreeDataItem* item = nullptr;
  switch (iSpec.kind)
  {
  case SpecKind::S: item = KEXStatsTreeDataItem_s::New(ToKEXString(iSpec.text)); break;
  case SpecKind::D: item = KEXStatsTreeDataItem_d::New(iSpec.value); break;
  case SpecKind::PickedObject: item = KEXStatsTreeDataItem_PickedObject::New(ToKEXString(iSpec.text)); break;
  case SpecKind::Root: item = NewRoot(iSpec.text); break;
  case SpecKind::Group: item = new GroupItem(iSpec.text); break;
  case SpecKind::Strict: item = new StrictItem(iSpec.text); break;
  case SpecKind::Registered: item = NewRegistered(iSpec.typeName, iSpec.text); break;
  case SpecKind::Custom: item = iSpec.make(); break;
  }
  // The item is dereferenced here, so the function of a Custom spec with children must not return
  // null.
  for (const TreeSpec& child : iSpec.children) item->AddChild(BuildItem(child));
  return item;
}

std::unique_ptr<KEXStatsTreeDataItem> Build(const TreeSpec& iSpec)
{
  return std::unique_ptr<KEXStatsTreeDataItem>(BuildItem(iSpec));
}

std::unique_ptr<KEXStatsTreeDataTree> BuildTree(const TreeSpec& iRootSpec)
{
  if (iRootSpec.kind != SpecKind::Root) throw std::invalid_argument("BuildTree needs a Root spec");
  // The cast is unchecked and relies on the test above: for a Root spec BuildItem returns what
  // NewRoot made, which is a KEXStatsTreeDataTree.
  return std::unique_ptr<KEXStatsTreeDataTree>(static_cast<KEXStatsTreeDataTree*>(BuildItem(iRootSpec)));
}

// The walk drives the output: Enter writes an item's text and opens its brace, Leave closes the
// brace once the children are done. For a root holding s "a" and d 1.5, s is at position 1 and
// gets no comma, while d at position 2 gets one before it.
std::string Render(KEXStatsTreeDataItem& iRoot)
{
  using KEXStatsTreeWalk::Next;
  using KEXStatsTreeWalk::Place;
  struct Children
  {
    int Count(KEXStatsTreeDataItem& iItem) const { return ItemAccess::ChildrenOf(iItem).Size(); }
    KEXStatsTreeDataItem& At(KEXStatsTreeDataItem& iItem, int iPosition) const
    {
      return *static_cast<KEXStatsTreeDataItem*>(ItemAccess::ChildrenOf(iItem)[iPosition]);
    }
  };
  struct Renderer
  {
    // The same object is passed to Walk below, so the braces and the walk go by the same child
    // counts.
    const Children children;
    std::string text;

    Next Enter(KEXStatsTreeDataItem& iItem, const Place& iPlace)
    {
      if (iPlace.Position() > 1) text += ",";
      // Content is written without escapes: a|b\c appears as it stands, where the stats file has
      // a\|b\\c. A quote inside the content is not marked either.
      text += Bytes(iItem.TypeName()) + "\"" + Bytes(ItemAccess::ContentOf(iItem)) + "\"";
      if (children.Count(iItem) > 0) text += "{";
      return Next::IntoChildren;
    }
    bool Leave(KEXStatsTreeDataItem& iItem, const Place&)
    {
      // Must stay the same condition as in Enter, or the braces would not balance; an item without
      // children gets none.
      if (children.Count(iItem) > 0) text += "}";
      return true;
    }
  } renderer{Children(), std::string()};
  KEXStatsTreeWalk::Walk(iRoot, renderer.children, renderer);
  return renderer.text;
}
