// KEXStatsTreeDataItemFactory: the registry of item factories, a list in which every factory
// links itself at construction, and the lookup that creates an item from its type name.
#ifndef KEXStatsTreeDataItemFactory_h
#define KEXStatsTreeDataItemFactory_h

#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"

class KEXStatsTreeDataItem;

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItemFactory
{
public:
  // Links the new factory at the head of the registry, where it stays for the rest of the
  // process: a factory must live that long. Takes no lock.
  KEXStatsTreeDataItemFactory();

  // A copy would not be linked, and assigning would break the list.
  KEXStatsTreeDataItemFactory(const KEXStatsTreeDataItemFactory&) = delete;
  KEXStatsTreeDataItemFactory& operator=(const KEXStatsTreeDataItemFactory&) = delete;

  // A new blank item from the factory nearest the head whose type name equals iTypeName,
  // owned by the caller; null when no factory answers to the name. iTypeName is not changed.
  static KEXStatsTreeDataItem* New(KEXString& iTypeName);

  // 1 when the factory's type name equals iTypeName, else 0.
  unsigned char DoesNameMatch(const KEXString& iTypeName) const;

  // A new heap item of the factory's type with its default payload, owned by the caller.
  virtual KEXStatsTreeDataItem* CreateBlankItem() const = 0;

protected:
  // The type name of the items that the factory creates.
  virtual const KEXString TypeName() const = 0;

  // The factory constructed last; null before the first.
  static KEXStatsTreeDataItemFactory* _FactoryListHead;

  // The factory constructed before this one; null for the first.
  KEXStatsTreeDataItemFactory* _Next;
};

#endif
