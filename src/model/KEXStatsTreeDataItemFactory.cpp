// The factory registry: a list linked at construction, looked up by type name.
#include "KEXStatsTreeDataItemFactory.h"

KEXStatsTreeDataItemFactory::KEXStatsTreeDataItemFactory() : _Next(_FactoryListHead)
{
  _FactoryListHead = this;
}

KEXStatsTreeDataItem* KEXStatsTreeDataItemFactory::New(KEXString& iTypeName)
{
  // Every factory is asked for its name at every lookup, in list order, and nothing of the
  // answer is kept: a factory may give its name only after its construction, or change it.
  for (const KEXStatsTreeDataItemFactory* factory = _FactoryListHead; factory; factory = factory->_Next)
  {
    if (factory->DoesNameMatch(iTypeName)) return factory->CreateBlankItem();
  }
  return nullptr;
}

unsigned char KEXStatsTreeDataItemFactory::DoesNameMatch(const KEXString& iTypeName) const
{
  const KEXString typeName = TypeName();
  return typeName == iTypeName ? 1 : 0;
}
