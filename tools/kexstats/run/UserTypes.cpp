// Loading the shared libraries that register a program's own item factories.
#include "UserTypes.h"

#include "KEXStatsTreeStatsFile.h"

#include <cstdlib>

#include <dlfcn.h>

namespace kexstats_tool
{
// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this source.
const char* const kLoadVariable = "KEXSTATS_LOAD";

namespace
{
// Puts the variable's libraries before those already in the list, in their own order. Empty parts
// are skipped: ":a.so::b.so" gives a.so and b.so, and an unset variable adds nothing.
void SplitVariable(std::vector<std::string>& ioLibraries)
{
  const char* const value = std::getenv(kLoadVariable);
  std::string rest = value ? value : "";
  std::vector<std::string> fromVariable;
  while (!rest.empty())
  {
    const std::size_t colon = rest.find(':');
    const std::string library = rest.substr(0, colon);
    if (!library.empty()) fromVariable.push_back(library);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
  }
  ioLibraries.insert(ioLibraries.begin(), fromVariable.begin(), fromVariable.end());
}
} // namespace

std::string LoadUserTypeLibraries(const std::vector<std::string>& iLibraries)
{
  std::vector<std::string> libraries = iLibraries;
  SplitVariable(libraries);
  std::string failures;
  // A failure does not end the loop, so one run reports every library that cannot be loaded.
  for (const std::string& library : libraries)
  {
    // Never closed: the factories it registered stay linked in the library's registry.
    if (::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL)) continue;
    // Asked for right after the failed dlopen, since dlerror tells only of the latest error and
    // clears it.
    const char* const reason = ::dlerror();
    failures += "cannot load " + library + ": " + (reason ? reason : "unknown reason") + "\n";
  }
  return failures;
}

// The first line with the phrase decides. The type name lies between the nearest "]: " before the
// phrase and the phrase itself: "[x]: Foo: No takers for this class name" gives Foo. Without that
// prefix the name starts at the line's beginning.
std::string UnknownTypeHint(const std::vector<std::string>& iReport)
{
  static const std::string kNoTakers = ": No takers for this class name";
  static const std::string kPrefix = "]: ";
  for (const std::string& line : iReport)
  {
    const std::size_t end = line.find(kNoTakers);
    if (end == std::string::npos) continue;
    const std::size_t prefix = line.rfind(kPrefix, end);
    const std::size_t start = prefix == std::string::npos ? 0 : prefix + kPrefix.size();
    return "type " + line.substr(start, end - start) + " has no factory here; if it is a program's own type, load " +
           "the shared library that registers its factory with --load LIB (or " + kLoadVariable + "=LIB)";
  }
  return std::string();
}

// Line ends are looked at first, so their cause wins when both apply. The hint begins with "type",
// hence the words put before it; an empty hint stays empty.
std::string UnreadableCause(const std::string& iBytes, const std::vector<std::string>& iReport)
{
  const std::string crlf = kexstats::workflow::CrlfLineEndsCause(iBytes);
  if (!crlf.empty()) return crlf;
  const std::string hint = UnknownTypeHint(iReport);
  return hint.empty() ? hint : "holds a " + hint;
}
} // namespace kexstats_tool
