// Stats file names made from the names of the running test.
#include "KEXStatsTreeBaselineCheck.h"

namespace kexstats
{
namespace
{
// '/' separates the parts of parameterised and typed test names; it becomes '-', so that the
// names GoogleTest makes (letters, digits, '_' and '/') read as they are. Every other byte is
// written as '+' and two hexadecimal digits: neither '+' nor '.' can then come from anything
// but an escape and the separators, so distinct names give distinct file names.
std::string SafePart(const std::string& iName)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string safe;
  for (char c : iName)
  {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      safe += c;
    else if (c == '/')
      safe += '-';
    else
    {
      const unsigned char byte = static_cast<unsigned char>(c);
      safe += '+';
      safe += kDigits[byte >> 4];
      safe += kDigits[byte & 0xF];
    }
  }
  return safe;
}
} // namespace

std::string StatsFileNameForTest(const std::string& iSuiteName, const std::string& iTestName, const std::string& iSuffix)
{
  std::string name = SafePart(iSuiteName) + "." + SafePart(iTestName);
  if (!iSuffix.empty()) name += "." + SafePart(iSuffix);
  return name + ".stats";
}
} // namespace kexstats
