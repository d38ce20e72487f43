// A program's own item type for the tool's tests: "Group" (the test support's GroupItem), a
// named container whose children are compared as the base item compares them. Loading this
// library registers its factory, through the static factory object below, as a test program's
// own code would.
#include "tree_builders.h"

namespace
{
// Links itself into the library's registry when this library is loaded, and stays there.
const TestTypeFactory<GroupItem> kGroupFactory;
} // namespace
