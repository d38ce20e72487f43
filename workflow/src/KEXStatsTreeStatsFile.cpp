// Reading stats files once, parsing exactly the bytes read, and the complete-file check.
#include "KEXStatsTreeStatsFile.h"

#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeMemberAccess.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXStatsTreeWalk.h"
#include "KEXStatsTreeWritableFile.h"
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

// iCanonical is the library's form of the file's tree, or (iWhole false) a start of it that
// is longer than the file.
std::string WhyNotCanonical(const std::string& iBytes, const std::string& iCanonical, bool iWhole)
{
  std::size_t same = 0;
  while (same < iBytes.size() && same < iCanonical.size() && iBytes[same] == iCanonical[same]) ++same;
  // The library starts every record with a line feed and tabs, so a file cut right after
  // them is cut short too.
  if (iBytes.find_first_not_of("\n\t", same) == std::string::npos && same < iCanonical.size())
    return "is cut short: it ends at " + EndOf(iBytes) + ", where the library's form of the tree it reads as goes on for " +
           std::string(iWhole ? "" : "at least ") +
           std::to_string(iCanonical.size() - same) + " more byte(s) (was it written to a full disk or under a file size limit?)";
  if (same == iCanonical.size())
    return "has " + std::to_string(iBytes.size() - same) + " byte(s) after the end of its tree, from " + PlaceOf(iBytes, same) +
           " on, which reading ignores (merge-conflict markers?)";
  return "is not in the form the library writes: it departs from it at " + PlaceOf(iBytes, same) +
         " (edited by hand?); write it again with the library";
}
// Writes the library's form of a tree, as WriteToFile writes it: through the library's own
// field writer, item by item in the order of the library's own walk (the root's content, then
// each item's record: indentation, type name and content, its children, the end of its list),
// but only until more bytes than iLimit have been asked for. A file that departs from its
// tree's form early (one written without indentation, 40,000 levels deep, say, whose form
// holds 800 million tabs) thus costs no more than its own size.
class BoundedWriter
{
public:
  BoundedWriter(KEXStatsTreeWritableFile& ioFile, std::size_t iLimit) : mFile(ioFile), mLimit(iLimit) {}

  // False when a write failed.
  bool Write(KEXStatsTreeDataItem& iRoot)
  {
    const bool walked = mFile.WritePrefix() && KEXStatsTreeWalk::Walk(iRoot, KEXStatsTreeItemAccess::ItemChildren(), *this);
    return mStopped || (walked && mFile.WriteNewLine());
  }
  // Whether it stopped at the limit, before the end of the tree.
  bool Stopped() const { return mStopped; }

  KEXStatsTreeWalk::Next Enter(KEXStatsTreeDataItem& iItem, const KEXStatsTreeWalk::Place& iPlace)
  {
    const int level = static_cast<int>(iPlace.Depth());
    if (level > 0)
    {
      const KEXString type = iItem.TypeName();
      if (!mFile.WriteIndentation(level) || !mFile.WriteTypeName(type)) return KEXStatsTreeWalk::Next::Stop;
      Ask(static_cast<std::size_t>(level) + static_cast<std::size_t>(type.GetLengthInChar()) + 1);
    }
    const KEXString content = KEXStatsTreeMemberAccess::ItemAccess::ContentOf(iItem);
    if (!mFile.WriteItemContent(content)) return KEXStatsTreeWalk::Next::Stop;
    Ask(static_cast<std::size_t>(content.GetLengthInChar()) + 1);
    return mStopped ? KEXStatsTreeWalk::Next::Stop : KEXStatsTreeWalk::Next::IntoChildren;
  }
  bool Leave(KEXStatsTreeDataItem&, const KEXStatsTreeWalk::Place&)
  {
    if (!mFile.WriteEndOfChildren()) return false;
    Ask(1);
    return !mStopped;
  }

private:
  // Counts bytes written at the least (escapes only add to them).
  void Ask(std::size_t iBytes)
  {
    mAsked += iBytes;
    if (mAsked > mLimit) mStopped = true;
  }

  KEXStatsTreeWritableFile& mFile;
  const std::size_t mLimit;
  std::size_t mAsked = 0;
  bool mStopped = false;
};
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
  memory.Release();
  if (tree)
  {
    oTree = std::move(tree);
    return Outcome();
  }
  Outcome outcome = Outcome::Failure(OutcomeKind::NotStatsFile, iPath, WhyUnreadable(iBytes));
  outcome.reportLines = std::move(report);
  return outcome;
}

Outcome ReadStatsFileBytes(const std::string& iPath, StatsFile& oFile)
{
  oFile = StatsFile();
  oFile.path = iPath;
  Outcome read = ReadRegularFile(iPath, oFile.bytes);
  // The library's own line for a file that is not there, as a test program would see it.
  if (read.kind == OutcomeKind::Missing)
    read.reportLines = CaptureReportLines([&] { delete KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iPath.c_str())); });
  return read;
}

Outcome ReadStatsFile(const std::string& iPath, StatsFile& oFile)
{
  const Outcome read = ReadStatsFileBytes(iPath, oFile);
  if (!read.Ok()) return read;
  return ParseStatsBytes(iPath, oFile.bytes, oFile.tree);
}

Outcome CheckComplete(const StatsFile& iFile)
{
  const std::string crlf = CrlfLineEndsCause(iFile.bytes);
  if (!crlf.empty()) return Outcome::Failure(OutcomeKind::Incomplete, iFile.path, crlf);
  MemoryFile& memory = MemoryFile::OfThisThread();
  bool written = false;
  bool whole = false;
  // A file cut short lacks at most the ends of its open lists and the final line feed, at
  // most a byte for each of its own: within this limit the form is written whole, so the
  // message can say by how much it is cut.
  const std::size_t limit = 2 * iFile.bytes.size() + 2;
  const std::vector<std::string> report = CaptureReportLines([&] {
    if (!memory.Usable()) return;
    KEXStatsTreeWritableFile file(KEXUnicodeString(memory.Path().c_str()));
    BoundedWriter writer(file, limit);
    written = file.IsFileOpen() && writer.Write(*iFile.tree);
    whole = !writer.Stopped();
  });
  std::string canonical;
  // A report line here is the writer's own: some byte did not reach the memory file.
  if (!written || !report.empty() || !memory.Read(canonical))
  {
    Outcome outcome = Outcome::Failure(OutcomeKind::CannotWrite, iFile.path, "cannot write the tree of " + iFile.path +
                                                                                " again to compare it");
    outcome.reportLines = report;
    return outcome;
  }
  memory.Release();
  if (whole && canonical == iFile.bytes) return Outcome();
  return Outcome::Failure(OutcomeKind::Incomplete, iFile.path, WhyNotCanonical(iFile.bytes, canonical, whole));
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
