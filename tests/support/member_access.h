// The one way tests reach the protected members of items and factories: pointers to members
// named in never-instantiated derived structs (they work on any base object, virtually).
#ifndef KEXSTATS_TEST_SUPPORT_MEMBER_ACCESS_H
#define KEXSTATS_TEST_SUPPORT_MEMBER_ACCESS_H

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXString.h"

struct ItemAccess : KEXStatsTreeDataItem
{
  static const KEXString ContentOf(KEXStatsTreeDataItem& iItem) { return (iItem.*&ItemAccess::Content)(); }

  static unsigned char ReadContent(KEXStatsTreeDataItem& iItem, const KEXString& iText)
  {
    return (iItem.*&ItemAccess::ReadItsOwnContent)(iText);
  }

  static KEXRawCollPV& ChildrenOf(KEXStatsTreeDataItem& iItem) { return iItem.*&ItemAccess::_Children; }
};

struct FactoryAccess : KEXStatsTreeDataItemFactory
{
  static KEXStatsTreeDataItemFactory* Head() { return _FactoryListHead; }

  static KEXStatsTreeDataItemFactory* NextOf(const KEXStatsTreeDataItemFactory& iFactory)
  {
    return iFactory.*&FactoryAccess::_Next;
  }

  static const KEXString TypeNameOf(const KEXStatsTreeDataItemFactory& iFactory)
  {
    return (iFactory.*&FactoryAccess::TypeName)();
  }
};

#endif
