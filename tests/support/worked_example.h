// The worked example of the README's file format section (a root "Demo" holding an s item
// "a|b\c" with a d child 1.5, and a PickedObject "Face.3"), and the run fixture that the tool
// and companion tests start from.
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

// Root "Run 7" with /1 s alpha, /2 d 1.5, /3 s box holding /3/1 d 10 and /3/2 d 20, and
// /4 PickedObject Face.3, in the form the library writes.
inline const std::string kRunFixtureFile =
    "Run 7|\ns|alpha||\nd|1.5||\ns|box|\n\td|10||\n\td|20|||\nPickedObject|Face.3|||\n";

// iText with its first iFrom replaced by iTo, for fixtures made from another. Throws
// std::invalid_argument when iText lacks iFrom, so a fixture that no longer fits fails loudly.
std::string Replaced(std::string iText, const std::string& iFrom, const std::string& iTo);

#endif
