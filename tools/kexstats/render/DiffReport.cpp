// The difference report: the engine's lines, then the counts and the pairing used.
#include "DiffReport.h"

#include <string>

namespace kexstats_tool
{
namespace
{
using kexstats::DiffResult;
using kexstats::Difference;
using kexstats::DifferenceKind;
using kexstats::Allowance;
using kexstats::Pairing;
using kexstats::KindName;
using kexstats::DescribeDifference;
using kexstats::kDifferenceKindCount;
} // namespace

namespace
{

// Gives a clause that starts with its own "; ", so SummaryLine can append it straight after its
// counts. Positional pairing is tested first, so the list of paths matters only when children were
// aligned.
std::string PairingNote(const DiffResult& iResult)
{
  if (iResult.pairing == Pairing::Positional) return "; children paired by position";
  if (iResult.pairedByPosition.empty()) return "; children aligned";
  std::string note = "; children aligned, by position in " + std::to_string(iResult.pairedByPosition.size()) +
                     " list(s) too long or too different to align (";
  // At most three paths are named, to keep the summary on one short line, while the count before
  // them covers the whole list: with five paths, three are printed, followed by ", ...)".
  for (std::size_t i = 0; i < iResult.pairedByPosition.size() && i < 3; ++i) note += (i ? ", " : "") + iResult.pairedByPosition[i];
  return note + (iResult.pairedByPosition.size() > 3 ? ", ...)" : ")");
}

std::string SummaryLine(const DiffResult& iResult)
{
  const long total = iResult.Total();
  std::string summary = "kexstats diff: ";
  // Without counted differences the pairing note and the unchecked count are left out, but the
  // ignored and let-through counts below are still added.
  if (total == 0)
    summary += "no differences";
  else
    summary += std::to_string(total) + (total == 1 ? " difference (" : " differences (") + DifferenceCounts(iResult) + "); " +
               std::to_string(iResult.notCheckedByLibrary) + " not compared by the library's check" + PairingNote(iResult);
  if (!iResult.ignoredPathsMet.empty()) summary += "; " + std::to_string(iResult.ignoredPathsMet.size()) + " subtree(s) ignored";
  if (iResult.allowed > 0) summary += "; " + std::to_string(iResult.allowed) + " let through by the options and rules";
  return summary;
}
} // namespace

std::string DifferenceCounts(const DiffResult& iResult)
{
  std::string counts;
  // The index is cast to DifferenceKind, so the kinds' values must run from 0 without gaps; counts
  // come out in that order, and zero counts are skipped.
  for (int kind = 0; kind < kDifferenceKindCount; ++kind)
    if (iResult.countByKind[kind] > 0)
      counts += (counts.empty() ? "" : ", ") + std::to_string(iResult.countByKind[kind]) + ' ' +
                KindName(static_cast<DifferenceKind>(kind));
  return counts;
}

void PrintDiffReport(const DiffResult& iResult, std::ostream& ioOut)
{
  long shown = 0;
  for (const Difference& difference : iResult.differences)
  {
    if (difference.allowedBy != Allowance::None) continue;
    ++shown;
    ioOut << DescribeDifference(difference) << '\n';
  }
  // Total() also counts differences that were not kept: with a total of 12 and 10 lines shown,
  // this reports 2 more.
  if (shown < iResult.Total()) ioOut << "... " << iResult.Total() - shown << " more line(s) not shown (--max)\n";
  // A second pass puts let-through differences after all counted ones.
  for (const Difference& difference : iResult.differences)
    if (difference.allowedBy != Allowance::None) ioOut << "let through: " << DescribeDifference(difference) << '\n';
  ioOut << SummaryLine(iResult) << '\n';
}
} // namespace kexstats_tool
