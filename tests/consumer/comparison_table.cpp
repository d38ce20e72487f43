// A program's own comparison table against the installed library: the library's items, roots
// nested at any depth, and item classes of the program's own that keep, override, or override
// and call the base IsSameAs. The consumer project builds it with run-time type information
// and without it (-fno-rtti); each build checks every row's result, and both must print the
// same rows and report lines.
// Usage: consumer_comparison rtti|no-rtti (how it was built, checked against the compiler's own
// account of it). Exits 0 when every row gave its expected result.
#include "KEXStatsTreeUtilities.h"

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using Item = KEXStatsTreeDataItem;

// A container of the program's own that keeps the base IsSameAs: its children are compared.
class Folder : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Folder"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return KEXString(); }
};

// A root class of the program's own that keeps the base IsSameAs.
class ProgramRoot : public KEXStatsTreeDataTree
{
};

// Overrides IsSameAs and compares its label with the baseline's. A strict one ("Strict") asks
// the base first (type names and children) and needs its 1 too; a plain one ("Label") tests
// the type name alone and never looks at the children.
class Labelled : public KEXStatsTreeDataItem
{
public:
  Labelled(const char* iText, bool iStrict) : mText(iText), mStrict(iStrict) {}
  const KEXString TypeName() const override { return KEXString(mStrict ? "Strict" : "Label"); }

protected:
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override
  {
    const unsigned char sameKind = mStrict ? KEXStatsTreeDataItem::IsSameAs(iBaseline) : iBaseline.DoesNameMatch(TypeName());
    // Either test passes only for a baseline of this type name, so of this class.
    return sameKind && mText == static_cast<Labelled&>(iBaseline).mText ? 1 : 0;
  }
  unsigned char ReadItsOwnContent(const KEXString&) override { return 1; }
  const KEXString Content() override { return mText; }

private:
  KEXString mText;
  bool mStrict;
};

// Overrides IsSameAs and calls the base, then accepts the pair whatever the base said.
class LenientRoot : public KEXStatsTreeDataTree
{
protected:
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override
  {
    KEXStatsTreeDataTree::IsSameAs(iBaseline);
    return 1;
  }
};

// A tree to build: its top item and, below it, its children's trees.
struct Node
{
  std::function<Item*()> make;
  std::vector<Node> children;
};

Node Tree(std::function<Item*()> iMake, std::vector<Node> iChildren = {}) { return {std::move(iMake), std::move(iChildren)}; }
Node R(std::vector<Node> iChildren = {})
{
  return Tree([] { return new KEXStatsTreeDataTree; }, std::move(iChildren));
}
Node S(const char* iText)
{
  return Tree([iText] { return KEXStatsTreeDataItem_s::New(iText); });
}
Node D(double iValue)
{
  return Tree([iValue] { return KEXStatsTreeDataItem_d::New(iValue); });
}
Node P(const char* iText)
{
  return Tree([iText] { return KEXStatsTreeDataItem_PickedObject::New(iText); });
}
Node F(std::vector<Node> iChildren = {})
{
  return Tree([] { return new Folder; }, std::move(iChildren));
}
Node ProgramR(std::vector<Node> iChildren = {})
{
  return Tree([] { return new ProgramRoot; }, std::move(iChildren));
}
Node L(const char* iText, std::vector<Node> iChildren = {})
{
  return Tree([iText] { return new Labelled(iText, false); }, std::move(iChildren));
}
Node Lenient(std::vector<Node> iChildren = {})
{
  return Tree([] { return new LenientRoot; }, std::move(iChildren));
}
Node Strict(const char* iText, std::vector<Node> iChildren = {})
{
  return Tree([iText] { return new Labelled(iText, true); }, std::move(iChildren));
}

// Small trees, so building them by recursion is fine.
std::unique_ptr<Item> Build(const Node& iNode)
{
  std::unique_ptr<Item> item(iNode.make());
  for (const Node& child : iNode.children) item->AddChild(Build(child).release());
  return item;
}

// A chain of iLevels roots of the library's own class, each the only child of the one above,
// with an "s" item holding iBottom at its foot: deeper than the stack would allow recursion.
std::unique_ptr<Item> ChainOfRoots(int iLevels, const char* iBottom)
{
  std::unique_ptr<Item> top(new KEXStatsTreeDataTree);
  Item* bottom = top.get();
  for (int level = 1; level < iLevels; ++level)
  {
    Item* next = new KEXStatsTreeDataTree;
    bottom->AddChild(next);
    bottom = next;
  }
  bottom->AddChild(KEXStatsTreeDataItem_s::New(iBottom));
  return top;
}

struct Row
{
  const char* description;
  std::function<std::unique_ptr<Item>()> current;
  std::function<std::unique_ptr<Item>()> baseline;
  int expected;
};

Row Case(const char* iDescription, Node iCurrent, Node iBaseline, int iExpected)
{
  return {iDescription, [iCurrent] { return Build(iCurrent); }, [iBaseline] { return Build(iBaseline); }, iExpected};
}

const int kDeepChain = 200000;

std::vector<Row> Rows()
{
  return {
      Case("typed items, equal", R({S("a"), D(1.5), P("Face.1")}), R({S("a"), D(1.5), P("Face.1")}), 1),
      Case("typed items, a string differs", R({S("a")}), R({S("b")}), 0),
      Case("typed items, a type mismatch", R({S("a"), P("f")}), R({D(1), P("f")}), 0),
      Case("roots, a child count mismatch", R({S("a")}), R(), 0),
      Case("nested roots, equal", R({R({R({S("a")})}), D(2)}), R({R({R({S("a")})}), D(2)}), 1),
      Case("nested roots, a difference three levels down", R({R({R({S("a")})})}), R({R({R({S("b")})})}), 0),
      Case("nested roots, a type mismatch below", R({R({S("a")}), S("b")}), R({R({P("a")}), D(1)}), 0),
      {"a chain of nested roots, equal", [] { return ChainOfRoots(kDeepChain, "a"); },
       [] { return ChainOfRoots(kDeepChain, "a"); }, 1},
      {"a chain of nested roots, differing at its foot", [] { return ChainOfRoots(kDeepChain, "a"); },
       [] { return ChainOfRoots(kDeepChain, "b"); }, 0},
      Case("a class keeping the base, equal", R({F({S("a")})}), R({F({S("a")})}), 1),
      Case("a class keeping the base, its children differ", R({F({S("a")})}), R({F({S("b")})}), 0),
      Case("a class keeping the base, nested in itself and in a root", R({R({F({F({S("a")})})})}),
           R({R({F({F()})})}), 0),
      Case("a class keeping the base against a root", R({F()}), R({R()}), 0),
      Case("a root class of the program's keeping the base, children differ", R({ProgramR({S("a")})}),
           R({ProgramR({S("b")})}), 0),
      Case("a root class of the program's against a plain root", R({ProgramR({R({S("a")})})}), R({R({R({S("a")})})}),
           1),
      Case("an override without the base, equal labels, other children", R({L("x", {S("a")})}), R({L("x")}), 1),
      Case("an override without the base, other labels", R({L("x")}), R({L("y")}), 0),
      Case("a lenient class calling the base, children differ", R({Lenient({S("a")})}), R({Lenient({D(1)})}), 1),
      Case("a lenient class, nested in itself below a root", R({R({Lenient({Lenient({S("a")})})})}),
           R({R({Lenient({Lenient({S("b")})})})}), 1),
      Case("a plain root below a lenient class", R({Lenient({R({S("a")})}), S("c")}), R({Lenient({R({S("b")})}), S("c")}),
           1),
      Case("a strict class calling the base, all equal", R({Strict("x", {S("a")})}), R({Strict("x", {S("a")})}), 1),
      Case("a strict class, its label differs", R({Strict("x", {S("a")})}), R({Strict("y", {S("a")})}), 0),
      Case("a strict class, its children differ", R({Strict("x", {S("a")})}), R({Strict("x", {S("b")})}), 0),
      Case("a strict class holding a lenient one", R({Strict("x", {Lenient({S("a")})})}),
           R({Strict("x", {Lenient({S("b")})})}), 1),
  };
}

#ifdef __GXX_RTTI
const char* const kBuiltAs = "rtti";
#else
const char* const kBuiltAs = "no-rtti";
#endif
} // namespace

int main(int argc, char** argv)
{
  if (argc != 2 || std::strcmp(argv[1], kBuiltAs) != 0)
  {
    std::cerr << "usage: consumer_comparison rtti|no-rtti, as it was built (this one: " << kBuiltAs << ")\n";
    return 2;
  }
  int unexpected = 0;
  for (const Row& row : Rows())
  {
    const std::unique_ptr<Item> current = row.current();
    const std::unique_ptr<Item> baseline = row.baseline();
    std::cout << "-- " << row.description << '\n';
    const int result = current->IsSameAs(*baseline);
    std::cout << "   result " << result << '\n';
    if (result != row.expected)
    {
      std::cout << "   UNEXPECTED: " << row.expected << " was expected\n";
      ++unexpected;
    }
  }
  std::cout << unexpected << " unexpected results\n";
  return unexpected == 0 ? 0 : 1;
}
