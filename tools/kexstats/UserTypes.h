// Item types of a program's own in the kexstats tool: shared libraries loaded before any
// command runs, whose static objects register their item factories with the library.
#ifndef KEXSTATS_TOOL_USER_TYPES_H
#define KEXSTATS_TOOL_USER_TYPES_H

#include <string>
#include <vector>

namespace kexstats
{
// The environment variable with more libraries to load, separated by ':'.
extern const char* const kLoadVariable;

// Takes every "--load LIB" and "--load=LIB" out of ioWords (up to a "--"), then loads the
// libraries of kLoadVariable and those options, in that order, each with every symbol
// resolved at once and kept loaded for the whole run. Returns "" when all loaded, else one
// line per library that did not (with the loader's reason), or a usage mistake (a --load
// without a value).
std::string LoadUserTypeLibraries(std::vector<std::string>& ioWords);

// When the library's report lines iReport say that no factory takes a type name: a line that
// names the type and tells how to load its factory; "" otherwise. Raw bytes of the type name.
std::string UnknownTypeHint(const std::string& iReport);
} // namespace kexstats

#endif
