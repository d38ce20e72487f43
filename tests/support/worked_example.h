// The worked example of the README's file format section: a root "Demo" holding an s item
// "a|b\c" with a d child 1.5, and a PickedObject "Face.3".
#ifndef KEXSTATS_TEST_SUPPORT_WORKED_EXAMPLE_H
#define KEXSTATS_TEST_SUPPORT_WORKED_EXAMPLE_H

#include "tree_builders.h"

#include <string>

// The example's file, byte for byte as the README shows it (50 bytes). Inline, so that tests
// may build constants of their own from it.
inline const std::string kWorkedExampleFile = "Demo|\ns|a\\|b\\\\c|\n\td|1.5|||\nPickedObject|Face.3|||\n";
// The example's tree as Render gives it.
inline const std::string kWorkedExampleRendering =
    "__RootOfDataTree__\"Demo\"{s\"a|b\\c\"{d\"1.5\"},PickedObject\"Face.3\"}";
// The example's tree.
TreeSpec WorkedExampleSpec();

#endif
