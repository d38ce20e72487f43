// The kexstats command line, defined with CLI11: each option once, with its name, its help and
// the conversion that validates it; the commands' texts for --help; and the exit statuses that
// every command shares.
#ifndef KEXSTATS_TOOL_COMMAND_LINE_H
#define KEXSTATS_TOOL_COMMAND_LINE_H

#include <CLI/CLI.hpp>

#include <cstddef>
#include <functional>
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

// What keeps a command from starting that is no mistake of its command line, such as a rules
// file that cannot be used; what() says it, raw. It ends the command with kExitTrouble.
class CommandTrouble : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

using Words = std::vector<std::string>;
// What runs a command once its options are parsed; returns an ExitStatus.
using CommandRun = std::function<int()>;

// The texts of a command's --help besides its options: the usage line after "kexstats NAME",
// what the command does, and its exit statuses.
struct CommandHelp
{
  const char* summary; // one line, for the tool's list of commands
  const char* usage;   // e.g. "[--json] FILE"
  const char* text;    // what it does, lines ended by a line feed
  const char* exit;    // "Exit status: ...", lines ended by a line feed
};

// Adds the command iName to ioTool, with its help, its positional arguments collected into
// oArguments (checked by the command itself, see RequireArguments) and any word it does not
// know kept for RefuseLeftovers.
CLI::App& AddCommand(CLI::App& ioTool, const char* iName, const CommandHelp& iHelp, Words& oArguments);

// The tool itself, with its help and the formatter that lays out every command's help.
void DescribeTool(CLI::App& ioTool, const CommandHelp& iHelp);

// Makes iRun what runs when ioCommand is the command given (sets oRun to it, see Commands.h),
// after refusing any word the command did not know (RefuseLeftovers).
void WhenGiven(CLI::App& ioCommand, CommandRun& oRun, CommandRun iRun);

// Throws UsageError for a word iCommand did not know: an unknown option or an argument.
void RefuseLeftovers(const CLI::App& iCommand);
// Throws UsageError unless iArguments holds iCount words ("missing " + iWhat, or the first
// unexpected one).
void RequireArguments(const Words& iArguments, std::size_t iCount, const char* iWhat);

// Options, each defined here once. The value given is converted and checked as it is parsed;
// a bad one throws UsageError naming the option and the value.
// A finite number of at least 0.
void AddNonNegativeNumber(CLI::App& ioCommand, const char* iName, double& oValue, const char* iHelp);
// A finite number of at least 0 given after a key, as KEY=X (--drift-budget rel=1e-9).
void AddKeyedNumber(CLI::App& ioCommand, const char* iName, const char* iKey, double& oValue, const char* iHelp);
// A whole number of at least 1.
void AddPositiveCount(CLI::App& ioCommand, const char* iName, long& oValue, const char* iHelp);
void AddPositiveCount(CLI::App& ioCommand, const char* iName, std::size_t& oValue, const char* iHelp);
// A text; repeatable ones keep every value, others the last.
void AddText(CLI::App& ioCommand, const char* iName, std::string& oValue, const char* iValueName, const char* iHelp);
void AddTexts(CLI::App& ioCommand, const char* iName, std::vector<std::string>& oValues, const char* iValueName,
              const char* iHelp);
// A flag, which takes no value.
void AddFlag(CLI::App& ioCommand, const char* iName, bool& oValue, const char* iHelp);
// One of the words of iChoices, whose index it gives.
void AddChoice(CLI::App& ioCommand, const char* iName, const std::vector<std::string>& iChoices, int& oIndex,
               const char* iValueName, const char* iHelp);

// A CLI11 error as the tool words it: "unknown option", "needs a value", "takes no value".
std::string UsageMistake(const CLI::ParseError& iError);
} // namespace kexstats_tool

#endif
