// The "d" item: a double payload whose content text is its number text, and its factory.
#include "KEXStatsTreeDataItem_d.h"

#include "KEXStatsTreeItemCast.h"
#include "KEXStatsTreeItemPool.h"
#include "KEXStatsTreeUtils.h"

KEXStatsTreeDataItem_d::KEXStatsTreeDataItem_d() : _DoubleValue(0.0) {}

KEXStatsTreeDataItem_d::~KEXStatsTreeDataItem_d() = default;

KEXSTATSTREE_DEFINE_POOLED_ALLOCATION(KEXStatsTreeDataItem_d)

KEXStatsTreeDataItem_d* KEXStatsTreeDataItem_d::New() { return new KEXStatsTreeDataItem_d; }

KEXStatsTreeDataItem_d* KEXStatsTreeDataItem_d::New(double iValue)
{
  KEXStatsTreeDataItem_d* item = New();
  item->_DoubleValue = iValue;
  return item;
}

KEXStatsTreeDataItem_d* KEXStatsTreeDataItem_d::DynamicCast(KEXStatsTreeDataItem* iItem)
{
  return KEXStatsTreeCastByTypeName<KEXStatsTreeDataItem_d>(iItem, StaticTypeName());
}

unsigned char KEXStatsTreeDataItem_d::GetDoubleValue(KEXStatsTreeDataItem& iItem, double& oValue)
{
  KEXStatsTreeDataItem_d* item = DynamicCast(&iItem);
  if (!item) return 0;
  oValue = item->_DoubleValue;
  return 1;
}

double KEXStatsTreeDataItem_d::DoubleValue() { return _DoubleValue; }

void KEXStatsTreeDataItem_d::SetDoubleValue(double iValue) { _DoubleValue = iValue; }

namespace
{
// Type names are asked for on every item written, read, cast and compared, and the registry
// asks each factory on every item read: a copy of a built string costs less than building
// it from its text each time. Never destroyed, so that it outlives any caller's statics.
const KEXString& TheTypeName()
{
  static const KEXString& typeName = *new KEXString("d");
  return typeName;
}
} // namespace

const KEXString KEXStatsTreeDataItem_d::StaticTypeName() { return TheTypeName(); }

const KEXString KEXStatsTreeDataItem_d::TypeName() const { return StaticTypeName(); }

unsigned char KEXStatsTreeDataItem_d::ReadItsOwnContent(const KEXString& iContent)
{
  _DoubleValue = KEXStatsTreeUtils::StringToDouble(iContent);
  return 1;
}

const KEXString KEXStatsTreeDataItem_d::Content() { return KEXStatsTreeUtils::DoubleToString(_DoubleValue); }

KEXStatsTreeDataItem* KEXStatsTreeDataItem_d_Factory::CreateBlankItem() const { return KEXStatsTreeDataItem_d::New(); }

const KEXString KEXStatsTreeDataItem_d_Factory::TypeName() const { return TheTypeName(); }
