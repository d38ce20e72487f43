// The tree walk's contract on small trees: the order and places of its steps, skipping a
// subtree, stopping from either step, and a step that throws.
#include "KEXStatsTreeWalk.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using KEXStatsTreeWalk::Next;
using KEXStatsTreeWalk::Place;

// A tree kept flat, as the walk must also take it: nodes[0] is the root, children by index.
struct Node
{
  std::string name;
  // Indexes into FlatTree::nodes, not pointers, because the vector may move its elements while
  // Parse is still adding nodes.
  std::vector<std::size_t> children;
};

// Besides storing the nodes, this is the object that the walk asks for children, through Count and
// At.
struct FlatTree
{
  std::vector<Node> nodes;

  int Count(const Node& iNode) const { return static_cast<int>(iNode.children.size()); }
  const Node& At(const Node& iNode, int iPosition) const
  {
    // Positions start at 1, so position 1 reads element 0. A position of 0 would wrap round to a
    // huge index, and at() would throw instead of reading outside the vector.
    return nodes.at(iNode.children.at(static_cast<std::size_t>(iPosition) - 1));
  }
};

// Parses "r(a,b(c))": a name, then its children in parentheses.
FlatTree Parse(const std::string& iSpec)
{
  FlatTree tree;
  // Indexes of the nodes whose parentheses are still open, with the parent of the next name on
  // top. For "r(a,b(c))" the nodes become r=0, a=1, b=2, c=3, with r holding {1,2} and b holding
  // {3}.
  std::vector<std::size_t> open;
  std::size_t at = 0;
  while (at < iSpec.size())
  {
    const char c = iSpec[at];
    // An opening parenthesis needs no work here, because the node before it was put on the stack
    // when its name was read.
    if (c == '(' || c == ',')
    {
      ++at;
      continue;
    }
    if (c == ')')
    {
      // Needs a matching opening parenthesis, as pop_back on an empty vector is undefined. Specs
      // must be balanced.
      open.pop_back();
      ++at;
      continue;
    }
    const std::size_t end = iSpec.find_first_of("(,)", at);
    // Nodes are added in reading order, so the root is nodes[0], which the tests pass to the walk.
    tree.nodes.push_back({iSpec.substr(at, end - at), {}});
    const std::size_t index = tree.nodes.size() - 1;
    if (!open.empty()) tree.nodes[open.back()].children.push_back(index);
    at = end == std::string::npos ? iSpec.size() : end;
    if (at < iSpec.size() && iSpec[at] == '(') open.push_back(index);
  }
  return tree;
}

// Writes depth, position and path, so y in "r(a(x,y))" gives @2:2[1.2]. The root has depth 0,
// position 0 and an empty path: @0:0[].
std::string PlaceText(const Place& iPlace)
{
  std::string text = "@" + std::to_string(iPlace.Depth()) + ":" + std::to_string(iPlace.Position()) + "[";
  for (std::size_t level = 0; level < iPlace.path.size(); ++level) text += (level ? "." : "") + std::to_string(iPlace.path[level]);
  return text + "]";
}

// Logs every step with its place. Names decide what the steps answer: "skip..." skips the
// subtree, "stop..." stops on entering, "halt..." stops on leaving, "boom..." throws on entering.
struct LoggingVisitor
{
  std::vector<std::string> log;

  Next Enter(const Node& iNode, const Place& iPlace)
  {
    // Logged before the answer is chosen, so a step that stops or throws still shows in the log.
    log.push_back("+" + iNode.name + PlaceText(iPlace));
    // Searching backwards from index 0 can match only at the start, which makes this a prefix
    // test.
    if (iNode.name.rfind("boom", 0) == 0) throw std::runtime_error("boom");
    if (iNode.name.rfind("skip", 0) == 0) return Next::PastChildren;
    if (iNode.name.rfind("stop", 0) == 0) return Next::Stop;
    return Next::IntoChildren;
  }
  bool Leave(const Node& iNode, const Place& iPlace)
  {
    log.push_back("-" + iNode.name + PlaceText(iPlace));
    // True lets the walk go on, false stops it.
    return iNode.name.rfind("halt", 0) != 0;
  }
};

std::string Joined(const std::vector<std::string>& iLog)
{
  std::string text;
  for (const std::string& step : iLog) text += (text.empty() ? "" : " ") + step;
  return text;
}

struct WalkCase
{
  const char* what;
  const char* tree;
  const char* steps;
  // What Walk returns: false only in the rows where a step stops it. Skipping a subtree, even the
  // root's, still counts as going through.
  bool wentThrough;
};

TEST(TreeWalk, StepsComeInFileOrderWithTheirPlaces)
{
  // A skipped item keeps its place among its siblings: in "r(a,skip(x,y),b)" b is still at
  // position 3.
  const WalkCase cases[] = {
      {"a lone root is entered and left", "r", "+r@0:0[] -r@0:0[]", true},
      {"leaves are left right after they are entered", "r(a,b)",
       "+r@0:0[] +a@1:1[1] -a@1:1[1] +b@1:2[2] -b@1:2[2] -r@0:0[]", true},
      {"each subtree comes whole before the next sibling", "r(a(x,y(z)),b)",
       "+r@0:0[] +a@1:1[1] +x@2:1[1.1] -x@2:1[1.1] +y@2:2[1.2] +z@3:1[1.2.1] -z@3:1[1.2.1] -y@2:2[1.2] "
       "-a@1:1[1] +b@1:2[2] -b@1:2[2] -r@0:0[]",
       true},
      {"a skipped item's subtree is not walked and the item is not left", "r(a,skip(x,y),b)",
       "+r@0:0[] +a@1:1[1] -a@1:1[1] +skip@1:2[2] +b@1:3[3] -b@1:3[3] -r@0:0[]", true},
      {"a skipped root ends the walk as gone through", "skip(a)", "+skip@0:0[]", true},
      {"stopping on entering calls no step after it", "r(a(stop(x),y),b)",
       "+r@0:0[] +a@1:1[1] +stop@2:1[1.1]", false},
      {"stopping on leaving a leaf calls no step after it", "r(a(halt,y),b)",
       "+r@0:0[] +a@1:1[1] +halt@2:1[1.1] -halt@2:1[1.1]", false},
      {"stopping on leaving an item with children calls no step after it", "r(halt(x),b)",
       "+r@0:0[] +halt@1:1[1] +x@2:1[1.1] -x@2:1[1.1] -halt@1:1[1]", false},
      {"stopping on leaving the root still says stopped", "halt(a)", "+halt@0:0[] +a@1:1[1] -a@1:1[1] -halt@0:0[]",
       false},
  };
  for (const WalkCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const FlatTree tree = Parse(c.tree);
    // New for each row, so the log holds the steps of one walk only.
    LoggingVisitor visitor;
    EXPECT_EQ(c.wentThrough, KEXStatsTreeWalk::Walk(tree.nodes[0], tree, visitor));
    EXPECT_EQ(c.steps, Joined(visitor.log));
  }
}

TEST(TreeWalk, AStepThatThrowsEndsTheWalkThere)
{
  const FlatTree tree = Parse("r(a(x,boom(y)),b)");
  LoggingVisitor visitor;
  EXPECT_THROW(KEXStatsTreeWalk::Walk(tree.nodes[0], tree, visitor), std::runtime_error);
  // The log ends with entering boom. The exception leaves Walk without the child y being entered,
  // without a leaving step for boom, a or r, and without b being reached.
  EXPECT_EQ("+r@0:0[] +a@1:1[1] +x@2:1[1.1] -x@2:1[1.1] +boom@2:2[1.2]", Joined(visitor.log));
}

TEST(TreeWalk, AStepMayWalkAnotherTreeAndChangeWhatItHasLeft)
{
  // A mutable tree: each item, once left, is renamed, and every entering walks a second tree.
  FlatTree tree = Parse("r(a(x),b)");
  const FlatTree other = Parse("o(p,q)");
  struct Visitor
  {
    const FlatTree& other;
    std::string seen;

    Next Enter(Node& iNode, const Place&)
    {
      LoggingVisitor inner;
      // The tree o(p,q) has three nodes, each entered and left, which makes six steps. Any other
      // result stops the outer walk, so its EXPECT_TRUE would fail. This shows that a walk started
      // inside a step disturbs neither walk.
      if (!KEXStatsTreeWalk::Walk(other.nodes[0], other, inner) || inner.log.size() != 6) return Next::Stop;
      seen += iNode.name;
      return Next::IntoChildren;
    }
    bool Leave(Node& iNode, const Place&)
    {
      // Changes the node itself through the reference. The walk must still find the next siblings
      // after an item it has left was altered.
      iNode.name = "done";
      return true;
    }
  } visitor{other, ""};
  // Hands out nodes that may be changed, where FlatTree gives const ones, so the visitor's steps
  // can take Node&.
  struct MutableChildren
  {
    FlatTree& tree;
    int Count(Node& iNode) const { return static_cast<int>(iNode.children.size()); }
    Node& At(Node& iNode, int iPosition) const { return tree.nodes.at(iNode.children.at(static_cast<std::size_t>(iPosition) - 1)); }
  };
  EXPECT_TRUE(KEXStatsTreeWalk::Walk(tree.nodes[0], MutableChildren{tree}, visitor));
  // Names are gathered on entering, before the renaming on leaving, so they show the original
  // names in file order.
  EXPECT_EQ("raxb", visitor.seen);
  for (const Node& node : tree.nodes) EXPECT_EQ("done", node.name);
}
} // namespace
