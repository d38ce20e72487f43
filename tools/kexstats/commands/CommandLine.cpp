// The command line on CLI11: option definitions with their conversions, and help laid out as
// "usage: kexstats COMMAND ...", what the command does, its options, its exit statuses.
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace kexstats_tool
{
namespace
{
// The help texts of each command, by its CLI11 app.
std::map<const CLI::App*, CommandHelp>& HelpOf()
{
  // Entries are keyed by the app's address, so an app must stay where it is from AddCommand or
  // DescribeTool until its help is printed. CommandHelp holds bare pointers, so the texts behind
  // them must live as long.
  static std::map<const CLI::App*, CommandHelp> help;
  return help;
}

// Replaces the page as a whole but borrows CLI11's own make_groups and make_subcommands for the
// lists, so options need no second description here.
class HelpLayout : public CLI::Formatter
{
public:
  std::string make_help(const CLI::App* iApp, std::string iName, CLI::AppFormatMode iMode) const override
  {
    const auto found = HelpOf().find(iApp);
    // An app that was never registered in HelpOf gets CLI11's standard page.
    if (found == HelpOf().end()) return CLI::Formatter::make_help(iApp, iName, iMode);
    const CommandHelp& help = found->second;
    // Only a command has a parent: show gives "usage: kexstats show [--json] FILE", while the tool
    // itself adds no name. An empty usage text adds no trailing space.
    const std::string name = iApp->get_parent() ? " " + iApp->get_name() : std::string();
    std::string text = "usage: kexstats" + name + (*help.usage ? " " : "") + help.usage + "\n\n" + help.text;
    // make_groups leaves positionals out, so the catch-all "arguments" option of AddCommand does
    // not show; the usage line has to name the files.
    const std::string options = make_groups(iApp, iMode);
    text += options;
    // The empty filter asks for every command defined; the overload without an argument would give
    // only those found by the parse.
    if (!iApp->get_subcommands({}).empty()) text += "\n" + make_subcommands(iApp, iMode);
    return text + "\n" + help.exit;
  }
};

// Takes what strtod takes, so "1e-9" and "0" pass, while "1e999" (overflow), "inf", "nan" and "-1"
// are refused.
double NonNegativeNumber(const std::string& iName, const std::string& iValue)
{
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const double value = std::strtod(iValue.c_str(), &end);
  // The empty text needs its own test: strtod then leaves end at the terminator, which looks like
  // a complete read. For "3x" end stops at the x.
  if (iValue.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < 0)
    throw UsageError("option " + iName + " needs a finite number of at least 0, not '" + iValue + "'");
  return value;
}

// Base 10 only: "010" is 10, "1.5" stops at the point and is refused, and so are "0" and "-3". A
// number too large for long is refused through ERANGE rather than clamped to LONG_MAX.
long PositiveCount(const std::string& iName, const std::string& iValue)
{
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(iValue.c_str(), &end, 10);
  if (iValue.empty() || *end != '\0' || errno == ERANGE || value < 1)
    throw UsageError("option " + iName + " needs a whole number of at least 1, not '" + iValue + "'");
  return value;
}

// The option's long name, for messages: "--max" of "--max", "-j,--jobs" of "-j,--jobs".
std::string LongName(const char* iName)
{
  const std::string name = iName;
  const std::size_t comma = name.find(',');
  return comma == std::string::npos ? name : name.substr(comma + 1);
}

// The common route of the converted options: CLI11 hands over the raw text and iConvert checks and
// stores it during the parse. Since the last value wins, "--max 0 --max 5" gives 5 and the 0 is
// never checked. The variable iConvert writes to must outlive the parse.
template <typename Convert>
void AddConverted(CLI::App& ioCommand, const char* iName, const char* iValueName, const char* iHelp, Convert iConvert)
{
  const std::string name = LongName(iName);
  ioCommand
    .add_option_function<std::string>(
      iName, [name, iConvert](const std::string& iValue) { iConvert(name, iValue); }, iHelp)
    ->type_name(iValueName)
    ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}
} // namespace

CLI::App& AddCommand(CLI::App& ioTool, const char* iName, const CommandHelp& iHelp, Words& oArguments)
{
  CLI::App& command = *ioTool.add_subcommand(iName, iHelp.summary);
  command.group("Commands");
  HelpOf()[&command] = iHelp;
  // Without this CLI11 would throw its own error for an unknown word before the tool could word
  // the message.
  command.allow_extras();
  // Options may follow the files, as in "diff A B --json".
  command.positionals_at_end(false);
  // Any number of words is accepted here, even none, so that a wrong count is reported by
  // RequireArguments in the tool's words.
  command.add_option("arguments", oArguments)->expected(0, -1);
  return command;
}

void DescribeTool(CLI::App& ioTool, const CommandHelp& iHelp)
{
  // CLI11 copies the formatter and the fallthrough setting into a command when it is added, so
  // this function must run before AddCommand.
  ioTool.formatter(std::make_shared<HelpLayout>());
  HelpOf()[&ioTool] = iHelp;
  // A line without a command still parses, and then no WhenGiven callback sets a run. After one
  // command, the name of another is an ordinary word, so a file called "check" can be shown.
  ioTool.require_subcommand(0, 1);
  ioTool.allow_extras();
  ioTool.fallthrough();
}

// Works in two stages: the callback, run by CLI11 when the command was given, only stores a
// function in oRun, and the work starts when the caller invokes that. oRun must outlive the parse,
// and ioCommand must still exist when the stored function runs.
void WhenGiven(CLI::App& ioCommand, CommandRun& oRun, CommandRun iRun)
{
  CLI::App* const command = &ioCommand;
  ioCommand.callback([&oRun, command, iRun] {
    oRun = [command, iRun] {
      // Comes before iRun so that a mistyped option is reported before any file is read.
      RefuseLeftovers(*command);
      return iRun();
    };
  });
}

void RefuseLeftovers(const CLI::App& iCommand)
{
  const std::vector<std::string> left = iCommand.remaining();
  if (left.empty()) return;
  const std::string& word = left.front();
  // Cut at the equals sign, "--jsn=1" is reported as "--jsn"; without one, find gives npos and the
  // whole word stays. A lone "-" counts as an argument, not an option.
  if (word.size() > 1 && word[0] == '-') throw UsageError("unknown option '" + word.substr(0, word.find('=')) + "'");
  throw UsageError("unexpected argument '" + word + "'");
}

void RequireArguments(const Words& iArguments, std::size_t iCount, const char* iWhat)
{
  // iWhat names the whole set: one file out of two still gives "missing the CURRENT and BASELINE
  // stats files".
  if (iArguments.size() < iCount) throw UsageError(std::string("missing ") + iWhat);
  // Index iCount is the first word too many: with a count of 2 and three words, it names the
  // third.
  if (iArguments.size() > iCount) throw UsageError("unexpected argument '" + iArguments[iCount] + "'");
}

void AddNonNegativeNumber(CLI::App& ioCommand, const char* iName, double& oValue, const char* iHelp)
{
  AddConverted(ioCommand, iName, "X", iHelp,
               [&oValue](const std::string& iOption, const std::string& iValue) { oValue = NonNegativeNumber(iOption, iValue); });
}

void AddKeyedNumber(CLI::App& ioCommand, const char* iName, const char* iKey, double& oValue, const char* iHelp)
{
  const std::string key = std::string(iKey) + "=";
  // With key "rel=", the value "rel=1e-9" passes the prefix test and "1e-9" is converted. "rel="
  // alone leaves an empty text, which NonNegativeNumber refuses.
  AddConverted(ioCommand, iName, (key + "X").c_str(), iHelp, [&oValue, key](const std::string& iOption, const std::string& iValue) {
    if (iValue.compare(0, key.size(), key) != 0)
      throw UsageError("option " + iOption + " needs " + key + "X, not '" + iValue + "'");
    oValue = NonNegativeNumber(iOption + " " + key, iValue.substr(key.size()));
  });
}

void AddPositiveCount(CLI::App& ioCommand, const char* iName, long& oValue, const char* iHelp)
{
  AddConverted(ioCommand, iName, "N", iHelp,
               [&oValue](const std::string& iOption, const std::string& iValue) { oValue = PositiveCount(iOption, iValue); });
}

void AddPositiveCount(CLI::App& ioCommand, const char* iName, std::size_t& oValue, const char* iHelp)
{
  AddConverted(ioCommand, iName, "N", iHelp, [&oValue](const std::string& iOption, const std::string& iValue) {
    // The cast cannot wrap a negative number round, because PositiveCount returns at least 1. As 0
    // is refused too, a caller can keep 0 to mean that the option was not given.
    oValue = static_cast<std::size_t>(PositiveCount(iOption, iValue));
  });
}

void AddText(CLI::App& ioCommand, const char* iName, std::string& oValue, const char* iValueName, const char* iHelp)
{
  ioCommand.add_option(iName, oValue, iHelp)->type_name(iValueName)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void AddTexts(CLI::App& ioCommand, const char* iName, std::vector<std::string>& oValues, const char* iValueName,
              const char* iHelp)
{
  // A vector option would otherwise swallow the words after its value: in "--ignore /1 A B" the
  // files A and B would become paths. Each use takes one value, and repeated uses add up.
  ioCommand.add_option(iName, oValues, iHelp)->type_name(iValueName)->allow_extra_args(false);
}

void AddFlag(CLI::App& ioCommand, const char* iName, bool& oValue, const char* iHelp)
{
  // Makes CLI11 refuse "--json=false" with an ArgumentMismatch, which UsageMistake words as "takes
  // no value".
  ioCommand.add_flag(iName, oValue, iHelp)->disable_flag_override();
}

void AddChoice(CLI::App& ioCommand, const char* iName, const std::vector<std::string>& iChoices, int& oIndex,
               const char* iValueName, const char* iHelp)
{
  // The match is exact, case included, and oIndex keeps its initial value when the option is not
  // given. The order of iChoices is part of the contract, since callers get only the index.
  AddConverted(ioCommand, iName, iValueName, iHelp, [&oIndex, iChoices](const std::string& iOption, const std::string& iValue) {
    for (std::size_t index = 0; index < iChoices.size(); ++index)
      if (iChoices[index] == iValue)
      {
        oIndex = static_cast<int>(index);
        return;
      }
    std::string words;
    for (const std::string& choice : iChoices) words += (words.empty() ? "" : " or ") + choice;
    throw UsageError("option " + iOption + " needs " + words + ", not '" + iValue + "'");
  });
}

std::string UsageMistake(const CLI::ParseError& iError)
{
  const std::string what = iError.what();
  // CLI11 puts the option's name first, ended by a colon or a space: "--max: 1 required ..." gives
  // "--max". A refused flag value names it without dashes, so they are added back.
  std::string name = what.substr(0, what.find_first_of(": "));
  if (name.compare(0, 1, "-") != 0) name = "--" + name;
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&iError))
  {
    // CLI11 uses the same exception type for a missing value and for a value given to a flag, so
    // only its wording tells them apart.
    if (what.find("disallowed flag override") != std::string::npos) return "option " + name + " takes no value";
    return "option " + name + " needs a value";
  }
  return what;
}
} // namespace kexstats_tool
