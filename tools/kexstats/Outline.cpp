// The outline and JSON views of a tree. Both walk the tree with an explicit stack, so that a
// tree as deep as the library reads prints without deep recursion, and both keep each line's
// path and indentation bounded, so that the output of a deep tree grows with its number of
// items only.
#include "Outline.h"

#include "KEXStatsTreeDataItem_d.h"
#include "TextEscape.h"
#include "TreeAccess.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kexstats
{
namespace
{
// Items up to this depth are shown with their whole path and indented by level; deeper ones
// are indented as at this depth, and their path keeps its first and last kPathEnds positions.
const std::size_t kFullDepth = 16;
const std::size_t kPathEnds = kFullDepth / 2;

// Positions from the root: iPositions[k] is the position, counted from 1, of the item of
// level k + 1 among its siblings. Empty for the root.
using Positions = std::vector<int>;
using ItemVisit = std::function<void(KEXStatsTreeDataItem&, const Positions&)>;

std::string Indent(std::size_t iDepth)
{
  return std::string(std::min(iDepth, kFullDepth) * 2, ' ');
}

std::string PathOfRange(const Positions& iPositions, std::size_t iBegin, std::size_t iEnd)
{
  std::string path;
  for (std::size_t level = iBegin; level < iEnd; ++level) path += "/" + std::to_string(iPositions[level]);
  return path;
}

// Calls iEnter for every item in file order before its children, and iLeave after them.
void Walk(KEXStatsTreeDataItem& iRoot, const ItemVisit& iEnter, const ItemVisit& iLeave)
{
  struct Level
  {
    KEXStatsTreeDataItem* item;
    int nextChild;
  };
  std::vector<Level> levels{{&iRoot, 1}};
  Positions positions;
  iEnter(iRoot, positions);
  while (!levels.empty())
  {
    Level& level = levels.back();
    if (level.nextChild > ChildCount(*level.item))
    {
      iLeave(*level.item, positions);
      levels.pop_back();
      if (!positions.empty()) positions.pop_back();
      continue;
    }
    const int position = level.nextChild++;
    KEXStatsTreeDataItem& child = ChildAt(*level.item, position);
    positions.push_back(position);
    iEnter(child, positions);
    levels.push_back({&child, 1});
  }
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

// Writes the item's object up to its list of children, after the separator from the previous
// sibling; closes it at once when it has no children.
void OpenJsonItem(KEXStatsTreeDataItem& iItem, const Positions& iPositions, std::ostream& ioOut)
{
  if (!iPositions.empty()) ioOut << (iPositions.back() == 1 ? "\n" : ",\n");
  ioOut << Indent(iPositions.size()) << "{\"path\": " << JsonString(ShownPath(iPositions))
        << ", \"type\": " << JsonString(TypeNameOf(iItem)) << ", " << JsonValueFields(iItem) << ", \"children\": [";
  if (ChildCount(iItem) == 0) ioOut << "]}";
}

void CloseJsonItem(KEXStatsTreeDataItem& iItem, const Positions& iPositions, std::ostream& ioOut)
{
  if (ChildCount(iItem) > 0) ioOut << '\n' << Indent(iPositions.size()) << "]}";
}
} // namespace

std::string ChildPath(const std::string& iParentPath, int iPosition)
{
  return (iParentPath == "/" ? std::string() : iParentPath) + "/" + std::to_string(iPosition);
}

std::string ShownPath(const std::vector<int>& iPositions)
{
  const std::size_t depth = iPositions.size();
  if (depth == 0) return "/";
  if (depth <= kFullDepth) return PathOfRange(iPositions, 0, depth);
  return PathOfRange(iPositions, 0, kPathEnds) + "/..." + std::to_string(depth - 2 * kPathEnds) + " more..." +
         PathOfRange(iPositions, depth - kPathEnds, depth);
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
  Walk(
    iRoot,
    [&](KEXStatsTreeDataItem& iItem, const Positions& iPositions) {
      ioOut << Indent(iPositions.size()) << ShownPath(iPositions) << ' ' << DisplayTypeName(iItem) << ' '
            << DisplayContent(iItem) << '\n';
    },
    [](KEXStatsTreeDataItem&, const Positions&) {});
}

void PrintJson(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut)
{
  Walk(
    iRoot, [&](KEXStatsTreeDataItem& iItem, const Positions& iPositions) { OpenJsonItem(iItem, iPositions, ioOut); },
    [&](KEXStatsTreeDataItem& iItem, const Positions& iPositions) { CloseJsonItem(iItem, iPositions, ioOut); });
  ioOut << '\n';
}
} // namespace kexstats
