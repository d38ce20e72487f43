// Parsing of the kexstats command line.
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kexstats_tool
{
namespace
{
const KnownOption* FindKnownOption(const std::vector<KnownOption>& iKnownOptions, const std::string& iName)
{
  for (const KnownOption& option : iKnownOptions)
    if (option.name == iName) return &option;
  return nullptr;
}

bool LooksLikeOption(const std::string& iWord)
{
  return iWord.size() > 1 && iWord[0] == '-';
}
} // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& iArguments, const std::vector<KnownOption>& iKnownOptions)
{
  ParsedArguments parsed;
  for (std::size_t i = 0; i < iArguments.size(); ++i)
  {
    const std::string& word = iArguments[i];
    if (word == "--")
    {
      parsed.positional.insert(parsed.positional.end(), iArguments.begin() + static_cast<long>(i) + 1, iArguments.end());
      break;
    }
    if (word == "--help" || word == "-h")
    {
      parsed.help = true;
      continue;
    }
    if (!LooksLikeOption(word))
    {
      parsed.positional.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const KnownOption* known = FindKnownOption(iKnownOptions, name);
    if (!known) throw UsageError("unknown option '" + name + "'");
    if (!known->takesValue)
    {
      if (equals != std::string::npos) throw UsageError("option " + name + " takes no value");
      parsed.options[name].push_back(std::string());
      continue;
    }
    if (equals != std::string::npos)
      parsed.options[name].push_back(word.substr(equals + 1));
    else if (i + 1 < iArguments.size())
      parsed.options[name].push_back(iArguments[++i]);
    else
      throw UsageError("option " + name + " needs a value");
  }
  return parsed;
}

double ParseNonNegativeNumber(const std::string& iName, const std::string& iValue)
{
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(iValue.c_str(), &end);
  if (iValue.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < 0)
    throw UsageError("option " + iName + " needs a finite number of at least 0, not '" + iValue + "'");
  return value;
}

long ParsePositiveCount(const std::string& iName, const std::string& iValue)
{
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(iValue.c_str(), &end, 10);
  if (iValue.empty() || *end != '\0' || errno == ERANGE || value < 1)
    throw UsageError("option " + iName + " needs a whole number of at least 1, not '" + iValue + "'");
  return value;
}

const std::string& LastValue(const ParsedArguments& iParsed, const std::string& iName)
{
  return iParsed.options.at(iName).back();
}
std::string LastValueOr(const ParsedArguments& iParsed, const std::string& iName)
{
  return iParsed.Has(iName) ? LastValue(iParsed, iName) : std::string();
}
} // namespace kexstats_tool
