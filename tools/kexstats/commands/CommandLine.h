// Command-line parsing for the kexstats tool: options of the form --name, --name VALUE or
// --name=VALUE, the positional arguments, and the exit statuses that every command shares.
#ifndef KEXSTATS_TOOL_COMMAND_LINE_H
#define KEXSTATS_TOOL_COMMAND_LINE_H

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kexstats_tool
{
enum ExitStatus
{
  kExitSuccess = 0,    // a match, or every requested action done
  kExitDifference = 1, // the trees differ
  kExitTrouble = 2     // a usage error, or a file that cannot be read or written
};

// A mistake on the command line; what() names it.
class UsageError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

struct KnownOption
{
  std::string name; // with its leading dashes, e.g. "--abs-tol"
  bool takesValue;
};

struct ParsedArguments
{
  std::vector<std::string> positional;
  // The values of each option given, in command-line order; a flag has one empty value.
  std::map<std::string, std::vector<std::string>> options;
  bool help = false;

  bool Has(const std::string& iName) const { return options.count(iName) != 0; }
};

// Splits iArguments (the words after the command name) by iKnownOptions; "--help" and "-h" are always
// known, and "--" ends the options. Throws UsageError for an unknown option or a missing value.
ParsedArguments ParseArguments(const std::vector<std::string>& iArguments, const std::vector<KnownOption>& iKnownOptions);

// The value of option iName as a finite number of at least 0. Throws UsageError otherwise.
double ParseNonNegativeNumber(const std::string& iName, const std::string& iValue);
// The value of option iName as an integer of at least 1. Throws UsageError otherwise.
long ParsePositiveCount(const std::string& iName, const std::string& iValue);
// The last value given for option iName (an option given twice counts once, the later wins).
const std::string& LastValue(const ParsedArguments& iParsed, const std::string& iName);
// LastValue, or "" when the option was not given.
std::string LastValueOr(const ParsedArguments& iParsed, const std::string& iName);
} // namespace kexstats_tool

#endif
