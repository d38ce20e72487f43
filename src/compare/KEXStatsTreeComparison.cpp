// The comparison of a current tree with a baseline tree: type names, child counts, and the
// typed items' payloads, with the mismatch report lines.
#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreePairHandOff.h"
#include "KEXStatsTreeReport.h"

#include <cmath>
#include <vector>

namespace
{
// Whether a typed item's baseline, cast to the item's class, is of the item's type; a null
// cast is a type mismatch and is reported.
bool BaselineHasSameType(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline, const void* iCastBaseline)
{
  if (iCastBaseline) return true;
  KEXStatsTreeReport::TypeMismatch(iCurrent.TypeName(), iBaseline.TypeName());
  return false;
}
} // namespace

unsigned char KEXStatsTreeDataItem::IsSameAs(KEXStatsTreeDataItem& iBaseline)
{
  const KEXString currentType = TypeName();
  const KEXString baselineType = iBaseline.TypeName();
  if (currentType != baselineType)
  {
    KEXStatsTreeReport::TypeMismatch(currentType, baselineType);
    return 0;
  }
  // A nested root's children are compared by the loop that asked about the pair.
  if (KEXStatsTreePairHandOff::TakeBack(*this, iBaseline)) return 1;
  return CompareChildren(iBaseline);
}

unsigned char KEXStatsTreeDataItem::CompareChildren(KEXStatsTreeDataItem& iBaseline)
{
  // Checks the types and child counts of a pair, with their report lines.
  auto pairCanCompareChildren = [](KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaselineItem) {
    const KEXString currentType = iCurrent.TypeName();
    const KEXString baselineType = iBaselineItem.TypeName();
    if (currentType != baselineType)
    {
      KEXStatsTreeReport::TypeMismatch(currentType, baselineType);
      return false;
    }
    const int currentCount = iCurrent._Children.Size();
    const int baselineCount = iBaselineItem._Children.Size();
    if (currentCount != baselineCount)
    {
      KEXStatsTreeReport::ChildCountMismatch(currentCount, baselineCount, currentType);
      return false;
    }
    return true;
  };

  if (!pairCanCompareChildren(*this, iBaseline)) return 0;

  // One frame per pair whose children are being compared; `result` is 0 once a pair of
  // its children failed, `ownResult` what the pair's own IsSameAs returned.
  struct Frame
  {
    KEXStatsTreeDataItem* current;
    KEXStatsTreeDataItem* baseline;
    int next;
    unsigned char result;
    unsigned char ownResult;
  };
  std::vector<Frame> frames;
  frames.push_back({this, &iBaseline, 1, 1, 1});
  for (;;)
  {
    Frame& frame = frames.back();
    const bool more = frame.next <= frame.current->_Children.Size();
    if (more && !(KEXStatsTreeEnvOptions::_ExitOnFirstError.On() && frame.result == 0))
    {
      const int position = frame.next++;
      KEXStatsTreeDataItem* current = static_cast<KEXStatsTreeDataItem*>(frame.current->_Children[position]);
      KEXStatsTreeDataItem* baseline = static_cast<KEXStatsTreeDataItem*>(frame.baseline->_Children[position]);
      const KEXStatsTreePairHandOff::Answer answer = KEXStatsTreePairHandOff::Ask(*current, *baseline);
      if (!answer.handedBack)
      {
        if (!answer.result) frame.result = 0;
      }
      else if (!pairCanCompareChildren(*current, *baseline))
        frame.result = 0;
      else
        frames.push_back({current, baseline, 1, 1, answer.result});
      continue;
    }
    const unsigned char pairResult = (frame.result && frame.ownResult) ? 1 : 0;
    frames.pop_back();
    if (frames.empty()) return pairResult;
    if (!pairResult) frames.back().result = 0;
  }
}

unsigned char KEXStatsTreeDataItem_s::IsSameAs(KEXStatsTreeDataItem& iBaseline)
{
  KEXStatsTreeDataItem_s* baseline = DynamicCast(&iBaseline);
  return BaselineHasSameType(*this, iBaseline, baseline) ? IsSameAs(*baseline) : 0;
}

unsigned char KEXStatsTreeDataItem_s::IsSameAs(KEXStatsTreeDataItem_s& iBaseline)
{
  return _StringValue == iBaseline._StringValue ? 1 : 0;
}

unsigned char KEXStatsTreeDataItem_PickedObject::IsSameAs(KEXStatsTreeDataItem& iBaseline)
{
  KEXStatsTreeDataItem_PickedObject* baseline = DynamicCast(&iBaseline);
  return BaselineHasSameType(*this, iBaseline, baseline) ? IsSameAs(*baseline) : 0;
}

unsigned char KEXStatsTreeDataItem_PickedObject::IsSameAs(KEXStatsTreeDataItem_PickedObject& iBaseline)
{
  return _StringValue == iBaseline._StringValue ? 1 : 0;
}

unsigned char KEXStatsTreeDataItem_d::IsSameAs(KEXStatsTreeDataItem& iBaseline)
{
  KEXStatsTreeDataItem_d* baseline = DynamicCast(&iBaseline);
  return BaselineHasSameType(*this, iBaseline, baseline) ? IsSameAs(*baseline) : 0;
}

unsigned char KEXStatsTreeDataItem_d::IsSameAs(KEXStatsTreeDataItem_d& iBaseline)
{
  // Equal as doubles (0 matches -0), or both not-a-number: a value read back from its number
  // text matches the value written, NaN included.
  const double current = _DoubleValue;
  const double baseline = iBaseline._DoubleValue;
  return (current == baseline || (std::isnan(current) && std::isnan(baseline))) ? 1 : 0;
}
