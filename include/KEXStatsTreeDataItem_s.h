// KEXStatsTreeDataItem_s: a string item, type name "s", and its factory.
#ifndef KEXStatsTreeDataItem_s_h
#define KEXStatsTreeDataItem_s_h

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"

#include "KEXStatsTreeItemAllocation.h"

class KEXStatsTreeDataItem_s_Factory;

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem_s : public KEXStatsTreeDataItem
{
public:
  ~KEXStatsTreeDataItem_s() override;

  // From the library's block pool, with every standard form of new and delete (see
  // KEXStatsTreeItemAllocation.h).
  KEXSTATSTREE_ITEM_ALLOCATION

  // A new heap item with no children and the empty string, owned by the caller.
  static KEXStatsTreeDataItem_s* New();
  // A new heap item with no children holding a copy of iValue, owned by the caller.
  static KEXStatsTreeDataItem_s* New(const KEXString& iValue);

  // The item viewed as a KEXStatsTreeDataItem_s when its type name is "s"; else null
  // (also for a null pointer).
  static KEXStatsTreeDataItem_s* DynamicCast(KEXStatsTreeDataItem* iItem);

  // Copies the item's string into oValue and returns 1; returns 0 and leaves oValue
  // untouched when the item is of another type.
  static unsigned char GetString(KEXStatsTreeDataItem& iItem, KEXString& oValue);

protected:
  KEXStatsTreeDataItem_s();

  static const KEXString StaticTypeName();
  const KEXString TypeName() const override;

  // Matches a baseline of the same type whose string is equal; children are not compared.
  // A baseline of another type prints the type mismatch line and gives 0.
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override;
  unsigned char IsSameAs(KEXStatsTreeDataItem_s& iBaseline);

  // Stores the text, whatever it holds; returns 1.
  unsigned char ReadItsOwnContent(const KEXString& iContent) override;
  // A copy of the string.
  const KEXString Content() override;

  KEXString _StringValue;

  static KEXStatsTreeDataItem_s_Factory _Factory;
};

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem_s_Factory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem_s_Factory() = default;

  // What KEXStatsTreeDataItem_s::New() gives.
  KEXStatsTreeDataItem* CreateBlankItem() const override;

protected:
  // "s"
  const KEXString TypeName() const override;
};

#endif
