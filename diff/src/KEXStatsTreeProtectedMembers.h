// The one place where the companions reach protected members of the library's items: pointers
// to members named through never-instantiated derived structs, which apply to any base object.
// Inline, because the engine reads them once for every item of both trees.
#ifndef KEXSTATS_DIFF_PROTECTED_MEMBERS_H
#define KEXSTATS_DIFF_PROTECTED_MEMBERS_H

#include "KEXRawCollPV.h"
#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXString.h"

namespace kexstats
{
namespace internal
{
struct ItemMembers : KEXStatsTreeDataItem
{
  static KEXRawCollPV& ChildrenOf(KEXStatsTreeDataItem& iItem) { return iItem.*&ItemMembers::_Children; }
  // The child at iPosition, 1 to the number of children.
  static KEXStatsTreeDataItem& ChildAt(KEXStatsTreeDataItem& iItem, int iPosition)
  {
    return *static_cast<KEXStatsTreeDataItem*>(ChildrenOf(iItem)[iPosition]);
  }
  // Calls Content() virtually: the content text the library's writer puts in a stats file.
  static const KEXString ContentOf(KEXStatsTreeDataItem& iItem) { return (iItem.*&ItemMembers::Content)(); }
};

// The payloads below take an item known to be of that class.
struct StringOfS : KEXStatsTreeDataItem_s
{
  static const KEXString& Of(KEXStatsTreeDataItem& iItem)
  {
    return static_cast<KEXStatsTreeDataItem_s&>(iItem).*&StringOfS::_StringValue;
  }
};
struct StringOfPickedObject : KEXStatsTreeDataItem_PickedObject
{
  static const KEXString& Of(KEXStatsTreeDataItem& iItem)
  {
    return static_cast<KEXStatsTreeDataItem_PickedObject&>(iItem).*&StringOfPickedObject::_StringValue;
  }
};
struct ValueOfD : KEXStatsTreeDataItem_d
{
  static double Of(KEXStatsTreeDataItem& iItem) { return static_cast<KEXStatsTreeDataItem_d&>(iItem).*&ValueOfD::_DoubleValue; }
};
} // namespace internal
} // namespace kexstats

#endif
