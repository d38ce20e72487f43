// Item types of a program's own in the kexstats tool: shared libraries loaded before any
// command runs, whose static objects register their item factories with the library.
#ifndef KEXSTATS_TOOL_USER_TYPES_H
#define KEXSTATS_TOOL_USER_TYPES_H

#include <string>
#include <vector>

namespace kexstats_tool
{
// The environment variable with more libraries to load, separated by ':'.
extern const char* const kLoadVariable;

// Loads the libraries of kLoadVariable, then iLibraries (those of --load), each with every
// symbol resolved at once and kept loaded for the whole run. Returns "" when all loaded, else
// one line per library that did not (with the loader's reason), each ended by a line feed.
std::string LoadUserTypeLibraries(const std::vector<std::string>& iLibraries);

// When the library's report lines iReport (raw) say that no factory takes a type name: what
// names the type and tells how to load its factory, one line without a line feed, raw; ""
// otherwise.
std::string UnknownTypeHint(const std::vector<std::string>& iReport);

// Why a file of bytes iBytes did not read as a stats file, given the library's report lines
// iReport: CRLF line ends with their fix, or an unknown type with the option that loads its
// factory; "" when neither. Worded to follow the file's name; raw, without a line feed.
std::string UnreadableCause(const std::string& iBytes, const std::vector<std::string>& iReport);
} // namespace kexstats_tool

#endif
