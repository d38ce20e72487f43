// KEXStatsTreeDataItem_d: a double-precision number item, type name "d", and its factory.
#ifndef KEXStatsTreeDataItem_d_h
#define KEXStatsTreeDataItem_d_h

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"

#include "KEXStatsTreeItemAllocation.h"

class KEXStatsTreeDataItem_d_Factory;

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem_d : public KEXStatsTreeDataItem
{
public:
  ~KEXStatsTreeDataItem_d() override;

  // From the library's block pool, with every standard form of new and delete (see
  // KEXStatsTreeItemAllocation.h).
  KEXSTATSTREE_ITEM_ALLOCATION

  // A new heap item with no children and the value 0, owned by the caller.
  static KEXStatsTreeDataItem_d* New();
  // A new heap item with no children and the value iValue, owned by the caller.
  static KEXStatsTreeDataItem_d* New(double iValue);

  // The item viewed as a KEXStatsTreeDataItem_d when its type name is "d"; else null (also
  // for a null pointer).
  static KEXStatsTreeDataItem_d* DynamicCast(KEXStatsTreeDataItem* iItem);

  // Copies the item's value into oValue and returns 1; returns 0 and leaves oValue
  // untouched when the item is of another type.
  static unsigned char GetDoubleValue(KEXStatsTreeDataItem& iItem, double& oValue);

protected:
  KEXStatsTreeDataItem_d();

  double DoubleValue();
  void SetDoubleValue(double iValue);

  static const KEXString StaticTypeName();
  const KEXString TypeName() const override;

  // Matches a "d" baseline whose value is equal as a double (so 0 matches -0) or when both
  // are not-a-number; children are not compared. A baseline of another type prints the type
  // mismatch line and gives 0.
  unsigned char IsSameAs(KEXStatsTreeDataItem& iBaseline) override;
  unsigned char IsSameAs(KEXStatsTreeDataItem_d& iBaseline);

  // Takes the number at the start of the text (see KEXStatsTreeUtils::StringToDouble);
  // text without a number gives 0. Always returns 1.
  unsigned char ReadItsOwnContent(const KEXString& iContent) override;
  // The number text of the value (see KEXStatsTreeUtils::DoubleToString).
  const KEXString Content() override;

  double _DoubleValue;

  static KEXStatsTreeDataItem_d_Factory _Factory;
};

class KEXSTATSTREE_EXPORT KEXStatsTreeDataItem_d_Factory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem_d_Factory() = default;

  // What KEXStatsTreeDataItem_d::New() gives.
  KEXStatsTreeDataItem* CreateBlankItem() const override;

protected:
  // "d"
  const KEXString TypeName() const override;
};

#endif
