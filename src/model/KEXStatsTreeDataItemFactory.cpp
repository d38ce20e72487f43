// The factory registry: a list linked at construction, looked up by type name.
#include "KEXStatsTreeDataItemFactory.h"

#include <memory>
#include <vector>

namespace
{
struct NamedFactory
{
  KEXString typeName;
  const KEXStatsTreeDataItemFactory* factory;
};

// The registry's type names in list order, asked once for the head they were built from.
struct NameList
{
  const KEXStatsTreeDataItemFactory* head = nullptr;
  std::vector<NamedFactory> entries;
};

// One list per thread, so that threads reading files at once share nothing. A plain pointer,
// so that a lookup reaches thread-local storage once (each reach costs a call in a shared
// library); the owner below frees the list when the thread ends.
thread_local NameList* tNameList;
// Set when the thread's list has been freed at its end: lookups after that (from later
// thread-exit destructors) ask the factories directly.
thread_local bool tNameListGone;

struct NameListOwner
{
  std::unique_ptr<NameList> list{new NameList};
  NameListOwner() { tNameList = list.get(); }
  ~NameListOwner()
  {
    tNameList = nullptr;
    tNameListGone = true;
  }
};
} // namespace

KEXStatsTreeDataItemFactory::KEXStatsTreeDataItemFactory() : _Next(_FactoryListHead)
{
  _FactoryListHead = this;
}

KEXStatsTreeDataItem* KEXStatsTreeDataItemFactory::New(KEXString& iTypeName)
{
  // Every item read is looked up here: asking each factory for its name each time costs more
  // than the rest of the lookup. Factories only ever join at the head, so a new head is the
  // one sign that the names must be asked again, in list order.
  NameList* names = tNameList;
  if (!names || names->head != _FactoryListHead)
  {
    if (tNameListGone)
    {
      for (const KEXStatsTreeDataItemFactory* factory = _FactoryListHead; factory; factory = factory->_Next)
        if (factory->DoesNameMatch(iTypeName)) return factory->CreateBlankItem();
      return nullptr;
    }
    static thread_local NameListOwner owner;
    names = owner.list.get();
    std::vector<NamedFactory> entries;
    for (const KEXStatsTreeDataItemFactory* factory = _FactoryListHead; factory; factory = factory->_Next)
      entries.push_back({factory->TypeName(), factory});
    names->entries.swap(entries);
    names->head = _FactoryListHead;
  }
  for (const NamedFactory& entry : names->entries)
  {
    if (entry.typeName == iTypeName) return entry.factory->CreateBlankItem();
  }
  return nullptr;
}

unsigned char KEXStatsTreeDataItemFactory::DoesNameMatch(const KEXString& iTypeName) const
{
  const KEXString typeName = TypeName();
  return typeName == iTypeName ? 1 : 0;
}
