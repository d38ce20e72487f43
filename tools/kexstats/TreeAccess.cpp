// Loading stats files for the commands, through the library's public interface only.
#include "TreeAccess.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeCompleteFile.h"
#include "TextEscape.h"
#include "UserTypes.h"

#include <iostream>

#include <sys/stat.h>

namespace kexstats
{
// Loads stats files for the commands and words what goes wrong on standard error, with file texts
// and paths escaped. LoadTreeOrComplain hands a failed load to ExplainUnreadable, which reads the
// bytes again and asks UnreadableCause for a likely reason. The other functions guard a comparison
// or promotion: they refuse identical files, warn of an incomplete baseline and vet a candidate.
TreePtr LoadTreeOrComplain(const std::string& iCommand, const std::string& iPath)
{
  std::string report;
  TreePtr tree = LoadTree(iPath, report);
  if (tree) return tree;
  std::cerr << "kexstats " << iCommand << ": cannot read " << EscapeForDisplay(iPath) << " as a stats file:\n" << report;
  ExplainUnreadable(iCommand, iPath, report);
  return tree;
}

// Prints nothing when the bytes cannot be read or no cause is recognised. The cause's last
// character, its line feed, is cut off so that it is not escaped into the message.
void ExplainUnreadable(const std::string& iCommand, const std::string& iPath, const std::string& iReport)
{
  std::string bytes;
  const std::string cause = ReadRegularFile(iPath, bytes).empty() ? UnreadableCause(bytes, iReport) : std::string();
  if (!cause.empty())
    std::cerr << "kexstats " << iCommand << ": " << EscapeForDisplay(iPath) << ' '
              << EscapeForDisplay(cause.substr(0, cause.size() - 1)) << '\n';
}

// CRLF line ends take precedence over the unknown-type hint.
std::string UnreadableCause(const std::string& iBytes, const std::string& iReport)
{
  const std::string crlf = CrlfLineEndsCause(iBytes);
  if (!crlf.empty()) return crlf;
  const std::string hint = UnknownTypeHint(iReport);
  return hint.empty() ? hint : "holds a " + hint;
}

// Compares device and inode, so links to one file are caught too. If either stat fails, nothing is
// refused.
bool RefuseSameFile(const std::string& iCommand, const std::string& iCurrent, const std::string& iBaseline)
{
  struct stat current, baseline;
  if (::stat(iCurrent.c_str(), &current) != 0 || ::stat(iBaseline.c_str(), &baseline) != 0) return false;
  if (current.st_dev != baseline.st_dev || current.st_ino != baseline.st_ino) return false;
  std::cerr << "kexstats " << iCommand << ": " << EscapeForDisplay(iCurrent) << " and " << EscapeForDisplay(iBaseline)
            << " are the same file; comparing a file with itself always matches, so give the current file and its baseline\n";
  return true;
}

void WarnIfIncomplete(const std::string& iCommand, const std::string& iPath, KEXStatsTreeDataTree& iTree)
{
  std::string bytes;
  if (!ReadRegularFile(iPath, bytes).empty()) return;
  const std::string reason = IncompleteCause(bytes, iTree);
  if (reason.empty()) return;
  std::cerr << "kexstats " << iCommand << ": warning: the baseline " << EscapeForDisplay(iPath) << ' '
            << EscapeForDisplay(reason.substr(0, reason.size() - 1)) << '\n';
}

// The returned check holds a reference to ioRefused, which must outlive it. Each call overwrites
// the flag, so it tells about the latest candidate.
PromotionCheck CandidateCheck(bool& ioRefused)
{
  return [&ioRefused](const std::string& iPath, const std::string& iBytes) {
    std::string reason = CheckBaselineCandidate(iPath, iBytes);
    ioRefused = !reason.empty();
    return reason;
  };
}
} // namespace kexstats
