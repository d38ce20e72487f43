// The "PickedObject" item: a picked-object description held as a string, and its factory.
#include "KEXStatsTreeDataItem_PickedObject.h"

#include "KEXStatsTreeItemCast.h"
#include "KEXStatsTreeItemPool.h"

#include <memory>

KEXStatsTreeDataItem_PickedObject::KEXStatsTreeDataItem_PickedObject() = default;

KEXStatsTreeDataItem_PickedObject::~KEXStatsTreeDataItem_PickedObject() = default;

KEXSTATSTREE_DEFINE_POOLED_ALLOCATION(KEXStatsTreeDataItem_PickedObject)

KEXStatsTreeDataItem_PickedObject* KEXStatsTreeDataItem_PickedObject::New() { return new KEXStatsTreeDataItem_PickedObject; }

KEXStatsTreeDataItem_PickedObject* KEXStatsTreeDataItem_PickedObject::New(const KEXString& iValue)
{
  // Owned here until the value is in: copying it may throw std::bad_alloc.
  std::unique_ptr<KEXStatsTreeDataItem_PickedObject> item(New());
  item->_StringValue = iValue;
  return item.release();
}

KEXStatsTreeDataItem_PickedObject* KEXStatsTreeDataItem_PickedObject::DynamicCast(KEXStatsTreeDataItem* iItem)
{
  return KEXStatsTreeCastByTypeName<KEXStatsTreeDataItem_PickedObject>(iItem, StaticTypeName());
}

unsigned char KEXStatsTreeDataItem_PickedObject::GetString(KEXStatsTreeDataItem& iItem, KEXString& oValue)
{
  const KEXStatsTreeDataItem_PickedObject* item = DynamicCast(&iItem);
  if (!item) return 0;
  oValue = item->_StringValue;
  return 1;
}

namespace
{
// Type names are asked for on every item written, read, cast and compared, and the registry
// asks each factory on every item read: a copy of a built string costs less than building
// it from its text each time. Never destroyed, so that it outlives any caller's statics.
const KEXString& TheTypeName()
{
  static const KEXString& typeName = *new KEXString("PickedObject");
  return typeName;
}
} // namespace

const KEXString KEXStatsTreeDataItem_PickedObject::StaticTypeName() { return TheTypeName(); }

const KEXString KEXStatsTreeDataItem_PickedObject::TypeName() const { return StaticTypeName(); }

unsigned char KEXStatsTreeDataItem_PickedObject::ReadItsOwnContent(const KEXString& iContent)
{
  _StringValue = iContent;
  return 1;
}

const KEXString KEXStatsTreeDataItem_PickedObject::Content() { return _StringValue; }

KEXStatsTreeDataItem* KEXStatsTreeDataItem_PickedObject_Factory::CreateBlankItem() const
{
  return KEXStatsTreeDataItem_PickedObject::New();
}

const KEXString KEXStatsTreeDataItem_PickedObject_Factory::TypeName() const { return TheTypeName(); }
