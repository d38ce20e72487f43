// The stats file writer: escaped fields, line feeds and tabs, one byte per file-layer call.
#include "KEXStatsTreeWritableFile.h"

#include "KEXFile.h"
#include "KEXFileTable.h"
#include "KEXStatsTreeReport.h"

#include <climits>
#include <memory>

namespace
{
// The writer's one byte path, which WriteOneChar and the loops over texts and tabs all take:
// KEXFWrite as the file layer's inline path, so that the loops call out only when a buffer is
// full. The handle is a copy: a byte stored into the file's buffer may, for all the compiler
// knows, change the writer, so a handle read through the object would be loaded again per byte.
class ByteSink
{
public:
  explicit ByteSink(unsigned int iHandle) : mHandle(iHandle) {}

  // One one-byte write; true when the byte was taken.
  bool Write(const char& iByte) const
  {
    unsigned int done = 0;
    return KEXFileTable::WriteOne(mHandle, &iByte, &done) == 0 && done == 1;
  }

private:
  unsigned int mHandle;
};

const char kLineFeed = '\n';

// The length of a text whose every byte GetLengthInChar counts, or -1: a text of INT_MAX
// bytes or more shows as INT_MAX, and writing only that many would cut it.
int WholeLength(const KEXString& iText)
{
  const int length = iText.GetLengthInChar();
  return length < INT_MAX ? length : -1;
}
} // namespace

KEXStatsTreeWritableFile::KEXStatsTreeWritableFile(const KEXUnicodeString& iPath) : _FileHandle(0)
{
  KEXUnicodeString path(iPath);
  if (KEXFOpen(&path, "w", &_FileHandle) != 0) _FileHandle = 0;
}

KEXStatsTreeWritableFile::~KEXStatsTreeWritableFile()
{
  // What is still buffered goes out here, and a close can report a write that failed late;
  // a destructor has no result, so a file that did not reach the disk in full is told by the
  // report line. WriteToFile closes its file itself and prints its own line, so that the line
  // comes once for each file.
  std::unique_ptr<char[]> path = KEXFileTable::TakePath(_FileHandle);
  if (KEXFClose(_FileHandle) != 0 && path)
  {
    try
    {
      KEXStatsTreeReport::CouldNotWrite(KEXUnicodeString(path.get()));
    }
    catch (...)
    {
      // No memory to make the line of: an exception must not leave a destructor.
    }
  }
  _FileHandle = 0;
}

unsigned char KEXStatsTreeWritableFile::IsFileOpen() { return _FileHandle != 0 ? 1 : 0; }

unsigned char KEXStatsTreeWritableFile::CloseFile()
{
  const bool closed = _FileHandle != 0 && KEXFClose(_FileHandle) == 0;
  _FileHandle = 0;
  return closed ? 1 : 0;
}

unsigned char KEXStatsTreeWritableFile::WriteOneChar(const char& iChar) { return ByteSink(_FileHandle).Write(iChar) ? 1 : 0; }

unsigned char KEXStatsTreeWritableFile::WriteString(const KEXString& iText)
{
  static const char kEscape = '\\';
  // The bytes and the length are taken once, into locals that no store into the file's
  // buffer can reach; read through the text, each would be loaded again per byte.
  const int length = WholeLength(iText);
  // Writing part of a text would pass a cut field for a whole one.
  if (length < 0) return 0;
  const ByteSink sink(_FileHandle);
  const char* const bytes = iText;
  for (int index = 0; index < length; ++index)
  {
    const char byte = bytes[index];
    if ((byte == '\\' || byte == '|') && !sink.Write(kEscape)) return 0;
    if (!sink.Write(byte)) return 0;
  }
  return 1;
}

unsigned char KEXStatsTreeWritableFile::WritePrefix() { return WriteString(KEXString()); }

unsigned char KEXStatsTreeWritableFile::WriteTypeName(const KEXString& iTypeName)
{
  return (WriteString(iTypeName) && WriteDelimiter()) ? 1 : 0;
}

unsigned char KEXStatsTreeWritableFile::WriteItemContent(const KEXString& iContent) { return WriteTypeName(iContent); }

unsigned char KEXStatsTreeWritableFile::WriteDelimiter()
{
  static const char kBar = '|';
  return WriteOneChar(kBar);
}

unsigned char KEXStatsTreeWritableFile::WriteEndOfChildren() { return WriteDelimiter(); }

unsigned char KEXStatsTreeWritableFile::WriteNewLine()
{
  // The line feed that ends a stats file: what is buffered goes out with it, so that its result
  // tells whether the whole file reached the disk, where the destructor could only report it.
  return (ByteSink(_FileHandle).Write(kLineFeed) && KEXFFlush(_FileHandle) == 0) ? 1 : 0;
}

unsigned char KEXStatsTreeWritableFile::WriteIndentation(int iLevel)
{
  static const char kTab = '\t';
  const ByteSink sink(_FileHandle);
  if (!sink.Write(kLineFeed)) return 0;
  // The tabs go out one by one, as WriteString writes them (a tab needs no escape), without
  // building a text of them for every item.
  for (int level = 1; level < iLevel; ++level)
  {
    if (!sink.Write(kTab)) return 0;
  }
  return 1;
}
