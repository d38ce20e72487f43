// A program's own item type for the tool's tests: "Group", a named container whose children
// are compared as the base item compares them. Loading this library registers its factory,
// through the static factory object below, as a test program's own code would.
#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"

namespace
{
class GroupItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Group"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString& iContent) override
  {
    _Name = iContent;
    return 1;
  }
  const KEXString Content() override { return _Name; }

private:
  KEXString _Name;
};

class GroupFactory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new GroupItem; }

protected:
  const KEXString TypeName() const override { return KEXString("Group"); }
};

// Links itself into the library's registry when this library is loaded, and stays there.
const GroupFactory kGroupFactory;
} // namespace
