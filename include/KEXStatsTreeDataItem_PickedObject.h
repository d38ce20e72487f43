// KEXStatsTreeDataItem_PickedObject: a picked-object description, type name "PickedObject", and its
// factory. It holds a string like an "s" item, but casts and comparisons tell the two apart.
#ifndef KEXStatsTreeDataItem_PickedObject_h
#define KEXStatsTreeDataItem_PickedObject_h

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"

#include <cstddef>

class KEXStatsTreeDataItem_PickedObject_Factory;

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem_PickedObject : public KEXStatsTreeDataItem
{
public:
  ~KEXStatsTreeDataItem_PickedObject() override;

  // Items of this class come from the library's block pool, which keeps construction and
  // deletion cheap; a program's class derived from it with another size gets plain heap
  // blocks. operator new throws std::bad_alloc when memory runs out.
  static void* operator new(std::size_t iSize);
  static void operator delete(void* iBlock, std::size_t iSize) noexcept;
  // The placement form, which the two above would otherwise hide from a program's derived
  // class: it only constructs in the given storage.
  static void* operator new(std::size_t, void* iPlace) noexcept { return iPlace; }
  static void operator delete(void*, void*) noexcept {}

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
