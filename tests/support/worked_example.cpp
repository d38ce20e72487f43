// The worked example of the file format.
#include "worked_example.h"

TreeSpec WorkedExampleSpec() { return Root({S("a|b\\c", {D(1.5)}), P("Face.3")}, "Demo"); }
