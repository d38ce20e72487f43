// The factory registry: a list linked at construction, looked up by type name.
#include "KEXStatsTreeDataItemFactory.h"

KEXStatsTreeDataItemFactory::KEXStatsTreeDataItemFactory() : _Next(_FactoryListHead)
{
  _FactoryListHead = this;
}

KEXStatsTreeDataItem* KEXStatsTreeDataItemFactory::New(KEXString& iTypeName)
{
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
