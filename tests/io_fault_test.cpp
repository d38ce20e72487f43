// Disk errors under the file layer: reads that fail with EIO from any byte of a stats file on,
// and closes that fail with EIO. This program replaces read() and close() with versions that
// fail for one chosen file only and pass every other call to the kernel unchanged.
#include "KEXFile.h"
#include "KEXStatsTreeUtilities.h"
#include "scratch_dir.h"
#include "worked_example.h"
#include "captured_read.h"
#include "cout_capture.h"
#include "report_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The file the faults are for, known by its device and inode so that every descriptor on it
// counts. Set by the test's own thread between the library's calls.
struct Fault
{
  bool armed = false;
  dev_t device = 0;
  ino_t inode = 0;
  // Reads from this offset on fail with EIO, and a read that would cross it stops there; -1
  // for none.
  off_t readErrorAt = -1;
  bool closeFails = false;
};
Fault gFault;

bool IsFaultyFile(int iDescriptor)
{
  struct stat status;
  return gFault.armed && ::fstat(iDescriptor, &status) == 0 && status.st_dev == gFault.device &&
         status.st_ino == gFault.inode;
}

// Arms the faults for the file at iPath while the object lives.
class FaultOn
{
public:
  FaultOn(const std::string& iPath, off_t iReadErrorAt, bool iCloseFails)
  {
    struct stat status;
    EXPECT_EQ(0, ::stat(iPath.c_str(), &status)) << iPath;
    gFault = {true, status.st_dev, status.st_ino, iReadErrorAt, iCloseFails};
  }
  ~FaultOn() { gFault = Fault{}; }
  FaultOn(const FaultOn&) = delete;
  FaultOn& operator=(const FaultOn&) = delete;
};
} // namespace

extern "C" ssize_t read(int iDescriptor, void* oBuffer, size_t iCount)
{
  if (gFault.readErrorAt >= 0 && IsFaultyFile(iDescriptor))
  {
    const off_t offset = ::lseek(iDescriptor, 0, SEEK_CUR);
    if (offset >= gFault.readErrorAt)
    {
      errno = EIO;
      return -1;
    }
    const size_t before = static_cast<size_t>(gFault.readErrorAt - offset);
    if (iCount > before) iCount = before;
  }
  return ::syscall(SYS_read, iDescriptor, oBuffer, iCount);
}

extern "C" int close(int iDescriptor)
{
  const bool fails = gFault.closeFails && IsFaultyFile(iDescriptor);
  const long result = ::syscall(SYS_close, iDescriptor);
  if (!fails) return static_cast<int>(result);
  errno = EIO;
  return -1;
}

namespace
{
// More than two buffers of the file layer, so that reads fail at and around its refills too.
std::string LargeFile()
{
  std::string bytes = "large|";
  for (int child = 0; child < 150; ++child)
    bytes += "\ns|" + std::string(1000, static_cast<char>('a' + child % 26)) + "|\n\td|" + std::to_string(child) + "|||";
  return bytes + "|\n";
}

// The bytes that the tree writes, to compare trees by.
std::string WrittenBytes(KEXStatsTreeDataTree& ioTree, const ScratchDir& iScratch)
{
  const std::string path = iScratch.File("written.stats");
  EXPECT_EQ(1, ioTree.WriteToFile(path.c_str()));
  return ReadBytes(path);
}

// One line for the item whose field could not be read, then one per enclosing item.
void ExpectReadErrorLines(const std::string& iReport)
{
  const std::string prefix = "[PQS Stats Baseline Check Error]: ";
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < iReport.size();)
  {
    const std::size_t end = iReport.find('\n', start);
    ASSERT_NE(std::string::npos, end) << "a report line without its line feed";
    lines.push_back(iReport.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_FALSE(lines.empty()) << "a failed read printed nothing";
  for (std::size_t index = 0; index < lines.size(); ++index)
  {
    const std::string& line = lines[index];
    const std::string ending = index == 0 ? " read faced some file read error" : " read failed";
    EXPECT_EQ(0u, line.rfind(prefix, 0)) << line;
    EXPECT_TRUE(line.size() > ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        << "line " << index << ": " << line;
  }
}

TEST(ReadFaults, AReadErrorAtAnyByteIsAFailedReadNeverASmallerTree)
{
  const ScratchDir scratch;
  for (const std::string& bytes : {kWorkedExampleFile, LargeFile()})
  {
    const std::string path = scratch.File("faulty.stats");
    WriteBytes(path, bytes);
    CapturedRead whole = ReadCapturingReport(path);
    ASSERT_NE(nullptr, whole.tree);
    const std::string wholeBytes = WrittenBytes(*whole.tree, scratch);
    std::vector<std::size_t> cuts;
    if (bytes.size() < 1000)
      for (std::size_t cut = 0; cut <= bytes.size(); ++cut) cuts.push_back(cut);
    for (std::size_t boundary = 64 * 1024; boundary < bytes.size(); boundary += 64 * 1024)
      for (std::size_t cut : {boundary - 1, boundary, boundary + 1}) cuts.push_back(cut);
    for (std::size_t cut = 0; cut < bytes.size(); cut += 997) cuts.push_back(cut);
    cuts.push_back(bytes.size());
    for (std::size_t cut : cuts)
    {
      SCOPED_TRACE("read error from byte " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
      CapturedRead outcome;
      {
        FaultOn fault(path, static_cast<off_t>(cut), false);
        outcome = ReadCapturingReport(path);
      }
      if (cut == bytes.size())
      {
        // Every byte arrived before the error could be met: the whole tree.
        ASSERT_NE(nullptr, outcome.tree);
        EXPECT_EQ("", outcome.report);
        EXPECT_TRUE(WrittenBytes(*outcome.tree, scratch) == wholeBytes);
        continue;
      }
      EXPECT_EQ(nullptr, outcome.tree);
      ExpectReadErrorLines(outcome.report);
    }
  }
}

TEST(ReadFaults, TheLayerAndTheReaderTellAReadErrorFromTheEndOfTheData)
{
  const ScratchDir scratch;
  const std::string path = scratch.File("faulty.stats");
  WriteBytes(path, kWorkedExampleFile);
  for (const bool faulty : {false, true})
  {
    SCOPED_TRACE(faulty ? "read error after the first field" : "whole file");
    const FaultOn fault(path, faulty ? 5 : -1, false);
    KEXUnicodeString name(path.c_str());
    unsigned int handle = 0;
    ASSERT_EQ(0, KEXFOpen(&name, "r", &handle));
    char bytes[64] = {};
    unsigned int done = 0;
    const int result = KEXFRead(handle, bytes, sizeof bytes, &done);
    EXPECT_EQ(faulty ? 5u : kWorkedExampleFile.size(), done);
    EXPECT_EQ(faulty ? 1 : 0, result);
    const int more = KEXFEof(handle);
    EXPECT_NE(1, more);
    EXPECT_EQ(faulty, more != 0) << "KEXFEof gave " << more;
    EXPECT_EQ(0, KEXFClose(handle));

    KEXStatsTreeReadableFile reader(KEXUnicodeString(path.c_str()));
    KEXString text;
    EXPECT_EQ(1, reader.ReadItemContent(text));
    // A type name that cannot be read reads as the end of a list; the tree reading tells the
    // two apart (ReadFaults above).
    EXPECT_EQ(faulty ? 0 : 1, reader.ReadTypeName(text));
  }
}

TEST(CloseFaults, AFailedCloseIsAFailedWriteAndDoesNotHarmARead)
{
  const ScratchDir scratch;
  const std::string path = scratch.File("closing.stats");
  WriteBytes(path, kWorkedExampleFile);
  CapturedRead read;
  {
    FaultOn fault(path, -1, true);
    read = ReadCapturingReport(path);
  }
  ASSERT_NE(nullptr, read.tree);
  EXPECT_EQ("", read.report);

  CoutCapture capture;
  unsigned char written = 1;
  {
    FaultOn fault(path, -1, true);
    written = read.tree->WriteToFile(path.c_str());
  }
  EXPECT_EQ(0, written);
  EXPECT_EQ(ReportLines({CouldNotWriteText(path)}), capture.Text());
  // Every byte was handed to the file before the close reported the error.
  EXPECT_TRUE(ReadBytes(path) == kWorkedExampleFile);
}

// A program writing through the writer itself sees every write succeed, the file having
// reached the disk at the final line feed; the close that fails after it can only be told by
// the destructor's line.
TEST(CloseFaults, TheWriterItselfReportsAFailedCloseWithItsLineOnce)
{
  const ScratchDir scratch;
  const std::string path = scratch.File("closing.stats");
  WriteBytes(path, "");
  CoutCapture capture;
  {
    const FaultOn fault(path, -1, true);
    KEXStatsTreeWritableFile writer(path.c_str());
    EXPECT_TRUE(writer.WriteItemContent("x") && writer.WriteEndOfChildren() && writer.WriteNewLine());
  }
  EXPECT_EQ(ReportLines({CouldNotWriteText(path)}), capture.Text());
  EXPECT_EQ("x||\n", ReadBytes(path));
}
} // namespace
