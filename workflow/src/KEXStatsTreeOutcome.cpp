// The display form of an outcome.
#include "KEXStatsTreeOutcome.h"

#include "KEXStatsTreeTextEscape.h"

namespace kexstats
{
namespace workflow
{
std::string DisplayLines(const Outcome& iOutcome)
{
  if (iOutcome.Ok()) return std::string();
  std::string lines = KEXStatsTreeTextEscape::EscapeForDisplay(iOutcome.Sentence()) + "\n";
  for (const std::string& line : iOutcome.reportLines) lines += "  " + KEXStatsTreeTextEscape::EscapeForDisplay(line) + "\n";
  return lines;
}
} // namespace workflow
} // namespace kexstats
