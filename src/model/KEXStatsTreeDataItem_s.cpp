// The "s" item: a string payload, and its factory.
#include "KEXStatsTreeDataItem_s.h"

#include "KEXStatsTreeItemCast.h"
#include "KEXStatsTreeItemPool.h"

#include <memory>

KEXStatsTreeDataItem_s::KEXStatsTreeDataItem_s() = default;

KEXStatsTreeDataItem_s::~KEXStatsTreeDataItem_s() = default;

KEXSTATSTREE_DEFINE_POOLED_ALLOCATION(KEXStatsTreeDataItem_s)

KEXStatsTreeDataItem_s* KEXStatsTreeDataItem_s::New() { return new KEXStatsTreeDataItem_s; }

KEXStatsTreeDataItem_s* KEXStatsTreeDataItem_s::New(const KEXString& iValue)
{
  // Owned here until the value is in: copying it may throw std::bad_alloc.
  std::unique_ptr<KEXStatsTreeDataItem_s> item(New());
  item->_StringValue = iValue;
  return item.release();
}

KEXStatsTreeDataItem_s* KEXStatsTreeDataItem_s::DynamicCast(KEXStatsTreeDataItem* iItem)
{
  return KEXStatsTreeCastByTypeName<KEXStatsTreeDataItem_s>(iItem, StaticTypeName());
}

unsigned char KEXStatsTreeDataItem_s::GetString(KEXStatsTreeDataItem& iItem, KEXString& oValue)
{
  const KEXStatsTreeDataItem_s* item = DynamicCast(&iItem);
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
  static const KEXString& typeName = *new KEXString("s");
  return typeName;
}
} // namespace

const KEXString KEXStatsTreeDataItem_s::StaticTypeName() { return TheTypeName(); }

const KEXString KEXStatsTreeDataItem_s::TypeName() const { return StaticTypeName(); }

unsigned char KEXStatsTreeDataItem_s::ReadItsOwnContent(const KEXString& iContent)
{
  _StringValue = iContent;
  return 1;
}

const KEXString KEXStatsTreeDataItem_s::Content() { return _StringValue; }

KEXStatsTreeDataItem* KEXStatsTreeDataItem_s_Factory::CreateBlankItem() const
{
  return KEXStatsTreeDataItem_s::New();
}

const KEXString KEXStatsTreeDataItem_s_Factory::TypeName() const { return TheTypeName(); }
