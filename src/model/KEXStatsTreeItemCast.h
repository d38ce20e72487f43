// Casts between item classes by type name, for the DynamicCast of every typed item.
#ifndef KEXStatsTreeItemCast_h
#define KEXStatsTreeItemCast_h

#include "KEXStatsTreeDataItem.h"
#include "KEXString.h"

// iItem viewed as an Item when its type name is iTypeName, the name that only Item has;
// null otherwise and for a null pointer.
template <class Item>
Item* KEXStatsTreeCastByTypeName(KEXStatsTreeDataItem* iItem, const KEXString& iTypeName)
{
  if (!iItem || !iItem->DoesNameMatch(iTypeName)) return nullptr;
  return static_cast<Item*>(iItem);
}

#endif
