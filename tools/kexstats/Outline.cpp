// The outline and JSON views of a tree. Both walk the tree with an explicit stack, so that a
// tree as deep as the library reads prints without deep recursion.
#include "Outline.h"

#include "KEXStatsTreeDataItem_d.h"
#include "TextEscape.h"
#include "TreeAccess.h"

#include <cmath>
#include <vector>

namespace kexstats
{
namespace
{
struct Pending
{
  KEXStatsTreeDataItem* item;
  std::string path;
  int depth;
};

std::string Indent(int iDepth)
{
  return std::string(static_cast<std::size_t>(iDepth) * 2, ' ');
}

bool IsNumberItem(KEXStatsTreeDataItem& iItem)
{
  return KEXStatsTreeDataItem_d::DynamicCast(&iItem) != nullptr;
}

std::string JsonValueFields(KEXStatsTreeDataItem& iItem)
{
  const std::string text = ContentOf(iItem);
  double value = 0;
  if (!KEXStatsTreeDataItem_d::GetDoubleValue(iItem, value)) return "\"value\": " + JsonString(text);
  const std::string number = std::isfinite(value) && IsJsonNumber(text) ? text : "null";
  return "\"value\": " + number + ", \"text\": " + JsonString(text);
}

// Writes the item's object up to its list of children; closes it at once when it has none.
void OpenJsonItem(KEXStatsTreeDataItem& iItem, const std::string& iPath, int iDepth, std::ostream& ioOut)
{
  ioOut << Indent(iDepth) << "{\"path\": " << JsonString(iPath) << ", \"type\": " << JsonString(TypeNameOf(iItem))
        << ", " << JsonValueFields(iItem) << ", \"children\": [";
  if (ChildCount(iItem) == 0) ioOut << "]}";
}

struct OpenJsonList
{
  KEXStatsTreeDataItem* item;
  std::string path;
  int depth;
  int nextChild;
};
} // namespace

std::string ChildPath(const std::string& iParentPath, int iPosition)
{
  return (iParentPath == "/" ? std::string() : iParentPath) + "/" + std::to_string(iPosition);
}

std::string DisplayTypeName(const KEXStatsTreeDataItem& iItem)
{
  return EscapeForDisplay(TypeNameOf(iItem));
}

std::string DisplayContent(KEXStatsTreeDataItem& iItem)
{
  const std::string text = ContentOf(iItem);
  return IsNumberItem(iItem) ? text : QuoteForDisplay(text);
}

void PrintOutline(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut)
{
  std::vector<Pending> stack{{&iRoot, "/", 0}};
  while (!stack.empty())
  {
    const Pending next = stack.back();
    stack.pop_back();
    ioOut << Indent(next.depth) << next.path << ' ' << DisplayTypeName(*next.item) << ' ' << DisplayContent(*next.item) << '\n';
    for (int i = ChildCount(*next.item); i >= 1; --i)
      stack.push_back({&ChildAt(*next.item, i), ChildPath(next.path, i), next.depth + 1});
  }
}

void PrintJson(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut)
{
  std::vector<OpenJsonList> stack;
  OpenJsonItem(iRoot, "/", 0, ioOut);
  if (ChildCount(iRoot) > 0) stack.push_back({&iRoot, "/", 0, 1});
  while (!stack.empty())
  {
    OpenJsonList& list = stack.back();
    if (list.nextChild > ChildCount(*list.item))
    {
      ioOut << '\n' << Indent(list.depth) << "]}";
      stack.pop_back();
      continue;
    }
    const int position = list.nextChild++;
    ioOut << (position == 1 ? "\n" : ",\n");
    KEXStatsTreeDataItem& child = ChildAt(*list.item, position);
    const std::string path = ChildPath(list.path, position);
    const int depth = list.depth + 1;
    OpenJsonItem(child, path, depth, ioOut);
    if (ChildCount(child) > 0) stack.push_back({&child, path, depth, 1});
  }
  ioOut << '\n';
}
} // namespace kexstats
