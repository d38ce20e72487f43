// Reading stats files once, parsing exactly the bytes read, and the complete-file check.
#include "KEXStatsTreeStatsFile.h"

#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXUnicodeString.h"

namespace kexstats
{
namespace workflow
{
namespace
{
// Line and column (from 1) of byte iOffset.
std::string PlaceOf(const std::string& iBytes, std::size_t iOffset)
{
  std::size_t line = 1, lineStart = 0;
  for (std::size_t index = 0; index < iOffset; ++index)
    if (iBytes[index] == '\n')
    {
      ++line;
      lineStart = index + 1;
    }
  return "byte " + std::to_string(iOffset + 1) + ", line " + std::to_string(line) + ", column " +
         std::to_string(iOffset - lineStart + 1);
}

// The place of the last byte, or "its start" for no bytes.
std::string EndOf(const std::string& iBytes)
{
  return iBytes.empty() ? std::string("its start") : PlaceOf(iBytes, iBytes.size() - 1);
}

std::string WhyNotCanonical(const std::string& iBytes, const std::string& iCanonical)
{
  std::size_t same = 0;
  while (same < iBytes.size() && same < iCanonical.size() && iBytes[same] == iCanonical[same]) ++same;
  // The library starts every record with a line feed and tabs, so a file cut right after
  // them is cut short too.
  if (iBytes.find_first_not_of("\n\t", same) == std::string::npos && same < iCanonical.size())
    return "is cut short: it ends at " + EndOf(iBytes) + ", where the library's form of the tree it reads as goes on for " +
           std::to_string(iCanonical.size() - same) + " more byte(s) (was it written to a full disk or under a file size limit?)";
  if (same == iCanonical.size())
    return "has " + std::to_string(iBytes.size() - same) + " byte(s) after the end of its tree, from " + PlaceOf(iBytes, same) +
           " on, which reading ignores (merge-conflict markers?)";
  return "is not in the form the library writes: it departs from it at " + PlaceOf(iBytes, same) +
         " (edited by hand?); write it again with the library";
}
} // namespace

std::string WhyUnreadable(const std::string& iBytes)
{
  const std::string crlf = CrlfLineEndsCause(iBytes);
  if (!crlf.empty()) return crlf;
  // The library ends every file with a '|' and a line feed; reading fails on a file cut inside
  // a field, so one that ends otherwise was most likely cut there.
  const std::string end = "|\n";
  if (iBytes.size() < end.size() || iBytes.compare(iBytes.size() - end.size(), end.size(), end) != 0)
    return "does not read as a stats file: it is cut short, ending inside a field at " + EndOf(iBytes) +
           ", where the library ends a file with '|' and a line feed (was it written to a full disk?)";
  return "does not read as a stats file";
}

std::string CrlfLineEndsCause(const std::string& iBytes)
{
  std::size_t lineFeeds = 0, first = 0;
  for (std::size_t index = 0; index < iBytes.size(); ++index)
    if (iBytes[index] == '\n')
    {
      if (index == 0 || iBytes[index - 1] != '\r') return std::string();
      if (lineFeeds++ == 0) first = index - 1;
    }
  if (lineFeeds == 0) return std::string();
  return "has CRLF line ends, the first at " + PlaceOf(iBytes, first) +
         " (a line-end conversion, such as git's on checkout): restore its LF line ends, and keep git from converting "
         "stats files with the line '*.stats -text' in .gitattributes";
}

Outcome ParseStatsBytes(const std::string& iPath, const std::string& iBytes, TreePtr& oTree)
{
  oTree.reset();
  MemoryFile& memory = MemoryFile::OfThisThread();
  if (!memory.Fill(iBytes))
    return Outcome::Failure(OutcomeKind::CannotRead, iPath, "cannot make a memory file to read " + iPath + " from");
  TreePtr tree;
  std::vector<std::string> report =
    CaptureReportLines([&] { tree.reset(KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(memory.Path().c_str()))); });
  memory.Fill(std::string());
  if (tree)
  {
    oTree = std::move(tree);
    return Outcome();
  }
  Outcome outcome = Outcome::Failure(OutcomeKind::NotStatsFile, iPath, WhyUnreadable(iBytes));
  outcome.reportLines = std::move(report);
  return outcome;
}

Outcome ReadStatsFile(const std::string& iPath, StatsFile& oFile)
{
  oFile = StatsFile();
  oFile.path = iPath;
  Outcome read = ReadRegularFile(iPath, oFile.bytes);
  // The library's own line for a file that is not there, as a test program would see it.
  if (read.kind == OutcomeKind::Missing)
    read.reportLines = CaptureReportLines([&] { delete KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iPath.c_str())); });
  if (!read.Ok()) return read;
  return ParseStatsBytes(iPath, oFile.bytes, oFile.tree);
}

Outcome CheckComplete(const StatsFile& iFile)
{
  const std::string crlf = CrlfLineEndsCause(iFile.bytes);
  if (!crlf.empty()) return Outcome::Failure(OutcomeKind::Incomplete, iFile.path, crlf);
  MemoryFile& memory = MemoryFile::OfThisThread();
  bool written = false;
  const std::vector<std::string> report = CaptureReportLines(
    [&] { written = memory.Usable() && iFile.tree->WriteToFile(KEXUnicodeString(memory.Path().c_str())) == 1; });
  std::string canonical;
  if (!written || !memory.Read(canonical))
  {
    Outcome outcome = Outcome::Failure(OutcomeKind::CannotWrite, iFile.path, "cannot write the tree of " + iFile.path +
                                                                                " again to compare it");
    outcome.reportLines = report;
    return outcome;
  }
  memory.Fill(std::string());
  if (canonical == iFile.bytes) return Outcome();
  return Outcome::Failure(OutcomeKind::Incomplete, iFile.path, WhyNotCanonical(iFile.bytes, canonical));
}

Outcome CheckBaselineCandidate(const std::string& iPath, const std::string& iBytes)
{
  // A CRLF conversion is named as such whether or not the converted file still reads.
  const std::string crlf = CrlfLineEndsCause(iBytes);
  if (!crlf.empty()) return Outcome::Failure(OutcomeKind::Incomplete, iPath, crlf);
  StatsFile file;
  file.path = iPath;
  file.bytes = iBytes;
  const Outcome parsed = ParseStatsBytes(iPath, iBytes, file.tree);
  return parsed.Ok() ? CheckComplete(file) : parsed;
}
} // namespace workflow
} // namespace kexstats
