// The check that a stats file is complete: its tree written again gives the same bytes.
#include "KEXStatsTreeCompleteFile.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXUnicodeString.h"

#include <sys/mman.h>
#include <unistd.h>

namespace kexstats
{
const char* const kDoesNotRead = "does not read as a stats file:";

namespace
{
// Closes the descriptor when it goes.
class Descriptor
{
public:
  explicit Descriptor(int iDescriptor) : mDescriptor(iDescriptor) {}
  ~Descriptor()
  {
    if (mDescriptor >= 0) ::close(mDescriptor);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return mDescriptor; }

private:
  int mDescriptor;
};

// The bytes the library writes for iTree, through an anonymous memory file so that nothing
// lands on disk. Each thread keeps one such file for all its checks: writing truncates it.
// "" in oError on success, else what failed.
std::string WrittenBytes(KEXStatsTreeDataTree& iTree, std::string& oError)
{
  thread_local const Descriptor memory(::memfd_create("kexstats-canonical", MFD_CLOEXEC));
  std::string bytes;
  if (memory.Get() < 0)
  {
    oError = "cannot create a memory file to write the tree again\n";
    return bytes;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(memory.Get());
  bool written = false;
  const std::string report = CaptureReportLines([&] { written = iTree.WriteToFile(KEXUnicodeString(path.c_str())) == 1; });
  if (!written || !ReadAll(memory.Get(), bytes)) oError = "cannot write the tree again to compare it:\n" + report;
  return bytes;
}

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

std::string WhyNotCanonical(const std::string& iBytes, const std::string& iCanonical)
{
  std::size_t same = 0;
  while (same < iBytes.size() && same < iCanonical.size() && iBytes[same] == iCanonical[same]) ++same;
  // The library starts every record with a line feed and tabs, so a file cut right after
  // them is cut short too.
  if (iBytes.find_first_not_of("\n\t", same) == std::string::npos && same < iCanonical.size())
    return "is cut short: the library's form of the tree it reads as goes on for " +
           std::to_string(iCanonical.size() - same) +
           " more byte(s) (was it written to a full disk or under a file size limit?)\n";
  if (same == iCanonical.size())
    return "has " + std::to_string(iBytes.size() - same) +
           " byte(s) after the end of its tree, which reading ignores\n";
  return "is not in the form the library writes: it departs from it at " + PlaceOf(iBytes, same) +
         " (edited by hand?); write it again with the library\n";
}

// Why the bytes differ from the library's form of iTree; "" when they do not.
std::string WrittenFormCause(const std::string& iBytes, KEXStatsTreeDataTree& iTree)
{
  std::string error;
  const std::string canonical = WrittenBytes(iTree, error);
  if (!error.empty()) return error;
  return canonical == iBytes ? std::string() : WhyNotCanonical(iBytes, canonical);
}
} // namespace

std::string CrlfLineEndsCause(const std::string& iBytes)
{
  std::size_t lineFeeds = 0;
  for (std::size_t index = 0; index < iBytes.size(); ++index)
    if (iBytes[index] == '\n')
    {
      if (index == 0 || iBytes[index - 1] != '\r') return std::string();
      ++lineFeeds;
    }
  if (lineFeeds == 0) return std::string();
  return std::string("has CRLF line ends (a line-end conversion, such as git's on checkout): restore its LF line "
                     "ends, and keep git from converting stats files with the line '*.stats -text' in .gitattributes\n");
}

std::string CheckCompleteStatsFile(const std::string& iPath, const std::string& iBytes)
{
  const std::string crlf = CrlfLineEndsCause(iBytes);
  if (!crlf.empty()) return crlf;
  std::string report;
  const TreePtr tree = LoadTree(iPath, report);
  if (!tree) return std::string(kDoesNotRead) + "\n" + report;
  return WrittenFormCause(iBytes, *tree);
}

std::string IncompleteCause(const std::string& iBytes, KEXStatsTreeDataTree& iTree)
{
  const std::string crlf = CrlfLineEndsCause(iBytes);
  return crlf.empty() ? WrittenFormCause(iBytes, iTree) : crlf;
}
} // namespace kexstats
