// A program's own item type for the tool's tests: "Strict" (the test support's StrictItem),
// whose own IsSameAs compares its content as well as its children. Loading this library
// registers its factory, as a test program's own code would.
#include "tree_builders.h"

namespace
{
// Links itself into the library's registry when this library is loaded, and stays there.
const TestTypeFactory<StrictItem> kStrictFactory;
} // namespace
