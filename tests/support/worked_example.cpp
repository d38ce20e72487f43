// The worked example of the file format.
#include "worked_example.h"

#include <stdexcept>

TreeSpec WorkedExampleSpec() { return Root({S("a|b\\c", {D(1.5)}), P("Face.3")}, "Demo"); }

// Works on its own copy, so the shared fixture constants stay unchanged. In kRunFixtureFile,
// "|10|" to "|11|" alters only /3/1.
std::string Replaced(std::string iText, const std::string& iFrom, const std::string& iTo)
{
  const std::size_t at = iText.find(iFrom);
  if (at == std::string::npos) throw std::invalid_argument("the fixture lacks " + iFrom);
  return iText.replace(at, iFrom.size(), iTo);
}
