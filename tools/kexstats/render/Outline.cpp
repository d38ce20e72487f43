// The outline and JSON views of a tree. Both go through the tree with the tree walk, so that a
// tree as deep as the library reads prints without recursion, and both keep each line's path
// and indentation bounded, so that the output of a deep tree grows with its number of items
// only.
#include "Outline.h"

#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreePathText.h"
#include "KEXStatsTreeTextEscape.h"

#include "KEXStatsTreeWalk.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kexstats_tool
{
namespace
{
using KEXStatsTreeTextEscape::JsonString;
using KEXStatsTreeTextEscape::NumberTextForDisplay;
using KEXStatsTreeTextEscape::TypeNameForDisplay;
using KEXStatsTreeTextEscape::QuoteForDisplay;
using KEXStatsTreeTextEscape::IsJsonNumber;
using KEXStatsTreeItemAccess::ChildCount;
using KEXStatsTreeItemAccess::ContentOf;
using KEXStatsTreeItemAccess::ItemChildren;
using KEXStatsTreeItemAccess::TypeNameOf;
} // namespace

namespace
{
// Items up to this depth are indented by level; deeper ones are indented as at this depth.
const std::size_t kFullDepth = KEXStatsTreePathText::kShownDepth;

using KEXStatsTreeWalk::Next;
using KEXStatsTreeWalk::Place;
using Positions = std::vector<int>;

std::string Indent(std::size_t iDepth)
{
  return std::string(std::min(iDepth, kFullDepth) * 2, ' ');
}

bool IsNumberItem(KEXStatsTreeDataItem& iItem)
{
  return KEXStatsTreeDataItem_d::DynamicCast(&iItem) != nullptr;
}

// The item's path as show prints it, bounded beyond kFullDepth levels.
std::string ShownPath(const Positions& iPositions)
{
  return KEXStatsTreePathText::PathText(iPositions.size(), [&](std::size_t iLevel) { return iPositions[iLevel]; });
}

std::string DisplayTypeName(const KEXStatsTreeDataItem& iItem)
{
  return TypeNameForDisplay(TypeNameOf(iItem));
}

std::string DisplayContent(KEXStatsTreeDataItem& iItem)
{
  const std::string text = ContentOf(iItem);
  return IsNumberItem(iItem) ? NumberTextForDisplay(text) : QuoteForDisplay(text);
}

std::string JsonValueFields(KEXStatsTreeDataItem& iItem)
{
  const std::string text = ContentOf(iItem);
  double value = 0;
  if (!KEXStatsTreeDataItem_d::GetDoubleValue(iItem, value)) return "\"value\": " + JsonString(text);
  const std::string number = std::isfinite(value) && IsJsonNumber(text) ? text : "null";
  return "\"value\": " + number + ", \"text\": " + JsonString(text);
}

// One line per item, on entering it.
struct OutlinePrinter
{
  std::ostream& out;

  Next Enter(KEXStatsTreeDataItem& iItem, const Place& iPlace)
  {
    out << Indent(iPlace.Depth()) << ShownPath(iPlace.path) << ' ' << DisplayTypeName(iItem) << ' '
        << DisplayContent(iItem) << '\n';
    return Next::IntoChildren;
  }
  bool Leave(KEXStatsTreeDataItem&, const Place&) { return true; }
};

// An item's object up to its list of children on entering it, after the separator from the
// previous sibling; the end of the list and of the object on leaving it.
struct JsonPrinter
{
  std::ostream& out;

  Next Enter(KEXStatsTreeDataItem& iItem, const Place& iPlace)
  {
    if (iPlace.Depth() > 0) out << (iPlace.Position() == 1 ? "\n" : ",\n");
    out << Indent(iPlace.Depth()) << "{\"path\": " << JsonString(ShownPath(iPlace.path))
        << ", \"type\": " << JsonString(TypeNameOf(iItem)) << ", " << JsonValueFields(iItem) << ", \"children\": [";
    return Next::IntoChildren;
  }
  bool Leave(KEXStatsTreeDataItem& iItem, const Place& iPlace)
  {
    if (ChildCount(iItem) > 0) out << '\n' << Indent(iPlace.Depth());
    out << "]}";
    return true;
  }
};
} // namespace

std::string FullPath(const std::vector<int>& iPositions)
{
  return KEXStatsTreePathText::PathText(iPositions.size(), [&](std::size_t iLevel) { return iPositions[iLevel]; },
                                        iPositions.size());
}

void PrintOutline(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut)
{
  KEXStatsTreeWalk::Walk(iRoot, ItemChildren(), OutlinePrinter{ioOut});
}

void PrintJson(KEXStatsTreeDataItem& iRoot, std::ostream& ioOut)
{
  KEXStatsTreeWalk::Walk(iRoot, ItemChildren(), JsonPrinter{ioOut});
  ioOut << '\n';
}
} // namespace kexstats_tool
