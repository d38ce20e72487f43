// KEXStatsTreeDataItem_PickedObject: a picked-object description, type name "PickedObject", and its
// factory. It holds a string like an "s" item, but casts and comparisons tell the two apart.
#ifndef KEXStatsTreeDataItem_PickedObject_h
#define KEXStatsTreeDataItem_PickedObject_h

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"

#include "KEXStatsTreeItemAllocation.h"

class KEXStatsTreeDataItem_PickedObject_Factory;

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem_PickedObject : public KEXStatsTreeDataItem
{
public:
  ~KEXStatsTreeDataItem_PickedObject() override;

  // From the library's block pool, with every standard form of new and delete (see
  // KEXStatsTreeItemAllocation.h).
  KEXSTATSTREE_ITEM_ALLOCATION

  // A new heap item with no children and the empty string, owned by the caller.
  static KEXStatsTreeDataItem_PickedObject* New();
  // A new heap item with no children holding a copy of iValue, owned by the caller.
  static KEXStatsTreeDataItem_PickedObject* New(const KEXString& iValue);

  // The item viewed as a KEXStatsTreeDataItem_PickedObject when its type name is "PickedObject"; else null
  // (also for a null pointer).
  static KEXStatsTreeDataItem_PickedObject* DynamicCast(KEXStatsTreeDataItem* iItem);

  // Copies the item's string into oValue and returns 1; returns 0 and leaves oValue
  // untouched when the item is of another type.
  static unsigned char GetString(KEXStatsTreeDataItem& iItem, KEXString& oValue);

protected:
  KEXStatsTreeDataItem_PickedObject();

  static const KEXString StaticTypeName();
  const KEXString TypeName() const override;

  // Matches a baseline of the same type whose string is equal; children are not compared.
  // A baseline of another type prints the type mismatch line and gives 0.
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override;
  unsigned char IsSameAs(KEXStatsTreeDataItem_PickedObject& iBaseline);

  // Stores the text, whatever it holds; returns 1.
  unsigned char ReadItsOwnContent(const KEXString& iContent) override;
  // A copy of the string.
  const KEXString Content() override;

  KEXString _StringValue;

  static KEXStatsTreeDataItem_PickedObject_Factory _Factory;
};

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem_PickedObject_Factory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem_PickedObject_Factory() = default;

  // What KEXStatsTreeDataItem_PickedObject::New() gives.
  KEXStatsTreeDataItem* CreateBlankItem() const override;

protected:
  // "PickedObject"
  const KEXString TypeName() const override;
};

#endif
