// The complete-file check held to the library's own writing of the whole tree.
#include "KEXStatsTreeCompleteFileCheck.h"

#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeReportCapture.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXUnicodeString.h"

namespace kexstats
{
namespace workflow
{
namespace
{
// Parses the bytes, has the library write the whole tree to a memory file, and compares
// CheckComplete's verdict with what the two texts show. Equal texts must be judged Ok; others must
// be judged Incomplete, with a cause that fits the length of their common prefix. The cause is
// examined by searching for fixed phrases, so rewording CheckComplete's messages means changing
// them here too.
bool Holds(const std::string& iText, const std::string& iPart)
{
  return iText.find(iPart) != std::string::npos;
}
} // namespace

std::string CheckCompleteFileVerdict(const std::string& iBytes)
{
  if (!CrlfLineEndsCause(iBytes).empty()) return std::string();
  StatsFile file;
  file.path = "fuzz.stats";
  file.bytes = iBytes;
  if (!ParseStatsBytes(file.path, file.bytes, file.tree).Ok()) return std::string();
  MemoryFile& memory = MemoryFile::OfThisThread();
  bool written = false;
  CaptureReportLines([&] { written = file.tree->WriteToFile(KEXUnicodeString(memory.Path().c_str())) == 1; });
  std::string whole;
  if (!written || !memory.Read(whole)) return "the library cannot write the tree";
  memory.Release();
  const Outcome complete = CheckComplete(file);
  if (whole == iBytes) return complete.Ok() ? std::string() : "a file in the library's form is judged " + complete.cause;
  if (complete.kind != OutcomeKind::Incomplete) return "a file not in the library's form is not judged incomplete";
  // Ends as the index of the first differing byte, or as the shorter length when one text begins
  // the other.
  std::size_t same = 0;
  while (same < iBytes.size() && same < whole.size() && iBytes[same] == whole[same]) ++same;
  const std::string& cause = complete.cause;
  if (Holds(cause, "is cut short"))
  {
    // Written only in part, the form goes on for at least what was written past the file.
    const std::size_t atLeast = cause.find("at least ");
    // A file of 10 bytes whose full form has 25 must be told of 15 more, or of "at least" a number
    // up to 15; the 9 skips the phrase "at least ".
    const bool counted = atLeast == std::string::npos
                           ? Holds(cause, "goes on for " + std::to_string(whole.size() - same) + " more byte(s)")
                           : std::stoul(cause.substr(atLeast + 9)) <= whole.size() - same;
    return same < whole.size() && counted ? std::string() : "a wrong cut: " + cause;
  }
  if (Holds(cause, "after the end of its tree"))
  {
    const std::string after = "has " + std::to_string(iBytes.size() - whole.size()) + " byte(s) after";
    return same == whole.size() && Holds(cause, after) ? std::string() : "wrong bytes after the tree: " + cause;
  }
  // The message counts bytes from 1: with 4 equal bytes in front, the departure is at byte 5.
  return Holds(cause, "departs from it at byte " + std::to_string(same + 1) + ",") ? std::string() : "a wrong place: " + cause;
}
} // namespace workflow
} // namespace kexstats
