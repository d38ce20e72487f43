// The factory registry: a list linked at construction, looked up by type name.
#include "KEXStatsTreeDataItemFactory.h"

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
} // namespace

KEXStatsTreeDataItemFactory::KEXStatsTreeDataItemFactory() : _Next(_FactoryListHead)
{
  _FactoryListHead = this;
}

KEXStatsTreeDataItem* KEXStatsTreeDataItemFactory::New(KEXString& iTypeName)
{
  // Every item read is looked up here: asking each factory for its name each time costs more
  // than the rest of the lookup. Factories only ever join at the head, so a new head is the
  // one sign that the names must be asked again, in list order. One list per thread, so that
  // threads reading files at once share nothing.
  thread_local NameList names;
  if (names.head != _FactoryListHead || !names.head)
  {
    std::vector<NamedFactory> entries;
    for (const KEXStatsTreeDataItemFactory* factory = _FactoryListHead; factory; factory = factory->_Next)
      entries.push_back({factory->TypeName(), factory});
    names.entries.swap(entries);
    names.head = _FactoryListHead;
  }
  for (const NamedFactory& entry : names.entries)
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
