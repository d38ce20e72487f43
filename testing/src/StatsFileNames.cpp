// Stats file names made from the names of the running test.
#include "KEXStatsTreeBaselineCheck.h"

namespace kexstats
{
namespace
{
// '/' separates the parts of parameterised and typed test names; it becomes '-', which no
// GoogleTest name holds, so distinct names stay distinct.
std::string SafePart(const std::string& iName)
{
  std::string safe;
  for (char c : iName)
  {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      safe += c;
    else
      safe += (c == '/') ? '-' : '_';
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
