// Reading stats files for the commands, with the complaints a person needs.
#include "FileReading.h"

#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeTextEscape.h"
#include "UserTypes.h"

#include <iostream>
#include <sstream>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;
} // namespace

// oFile is handed on even after a failure, because ExplainUnreadable looks at its path and bytes.
// Callers must use the tree only when this returns true.
bool ReadOrComplain(const std::string& iCommand, const std::string& iPath, workflow::StatsFile& oFile)
{
  const workflow::Outcome read = workflow::ReadStatsFile(iPath, oFile);
  if (read.Ok()) return true;
  std::cerr << "kexstats " << iCommand << ": cannot read " << EscapeForDisplay(iPath) << " as a stats file:\n";
  for (const std::string& line : read.reportLines) std::cerr << EscapeForDisplay(line) << '\n';
  // The sentence stands in when the library reported nothing, so the user gets a reason either way
  // and not the same one twice.
  if (read.reportLines.empty()) std::cerr << EscapeForDisplay(read.Sentence()) << '\n';
  ExplainUnreadable(iCommand, read, oFile);
  return false;
}

void ExplainUnreadable(const std::string& iCommand, const workflow::Outcome& iRead, const workflow::StatsFile& iFile)
{
  // The cause is worked out from the content of the file, so it is sought only when the content
  // was the problem.
  if (iRead.kind != workflow::OutcomeKind::NotStatsFile) return;
  const std::string cause = UnreadableCause(iFile.bytes, iRead.reportLines);
  // Path and cause are joined first and escaped together, so odd bytes in either cannot disturb
  // the terminal.
  if (!cause.empty()) std::cerr << "kexstats " << iCommand << ": " << EscapeForDisplay(iFile.path + " " + cause) << '\n';
}

// The answer true means stop: the message is already printed, and the callers return kExitTrouble
// at once.
bool RefuseSameFile(const std::string& iCommand, const std::string& iCurrent, const std::string& iBaseline)
{
  if (!workflow::AreSameFile(iCurrent, iBaseline)) return false;
  std::cerr << "kexstats " << iCommand << ": " << EscapeForDisplay(iCurrent) << " and " << EscapeForDisplay(iBaseline)
            << " are the same file; comparing a file with itself always matches, so give the current file and its baseline\n";
  return true;
}

void WarnIfIncomplete(const std::string& iCommand, const workflow::StatsFile& iFile)
{
  // The comparison goes on after the warning; nothing is returned for the caller to act on.
  const workflow::Outcome complete = workflow::CheckComplete(iFile);
  if (complete.Ok()) return;
  std::cerr << "kexstats " << iCommand << ": warning: the baseline " << EscapeForDisplay(complete.Sentence()) << '\n';
}

void Complain(const std::string& iCommand, const std::string& iLines)
{
  std::istringstream in(iLines);
  // Split before escaping, so that line feeds separate the messages and each gets its own prefix.
  // "a\nb\n" gives two lines, a blank line in the middle gives a bare prefix, and an empty text
  // prints nothing.
  for (std::string line; std::getline(in, line);) std::cerr << "kexstats " << iCommand << ": " << EscapeForDisplay(line) << '\n';
}
} // namespace kexstats_tool
