// The stats file writer: escaped fields, line feeds and tabs, one byte per file-layer call.
#include "KEXStatsTreeWritableFile.h"

#include "KEXFile.h"

namespace
{
// What WriteOneChar does, the same file-layer call, on a handle that the caller keeps in a
// local: a byte stored into the file's buffer may, for all the compiler knows, change the
// object, so a handle loaded from it would be loaded again for every byte.
inline bool WriteByte(unsigned int iHandle, const char& iByte)
{
  // KEXFWrite stores the count on every path, so a first store here would only cost a reload.
  unsigned int done;
  return KEXFWrite(iHandle, &iByte, 1, &done) == 0 && done == 1;
}
} // namespace

KEXStatsTreeWritableFile::KEXStatsTreeWritableFile(const KEXUnicodeString& iPath) : _FileHandle(0)
{
  KEXUnicodeString path(iPath);
  if (KEXFOpen(&path, "w", &_FileHandle) != 0) _FileHandle = 0;
}

KEXStatsTreeWritableFile::~KEXStatsTreeWritableFile()
{
  KEXFClose(_FileHandle);
  _FileHandle = 0;
}

unsigned char KEXStatsTreeWritableFile::IsFileOpen() { return _FileHandle != 0 ? 1 : 0; }

unsigned char KEXStatsTreeWritableFile::WriteOneChar(const char& iChar)
{
  unsigned int done = 0;
  return (KEXFWrite(_FileHandle, &iChar, 1, &done) == 0 && done == 1) ? 1 : 0;
}

unsigned char KEXStatsTreeWritableFile::WriteString(const KEXString& iText)
{
  static const char kEscape = '\\';
  // The text's bytes, length and the handle are taken once, into locals that no store into
  // the file's buffer can reach; read through the objects, each would be loaded per byte.
  const unsigned int handle = _FileHandle;
  const char* const bytes = iText;
  const int length = iText.GetLengthInChar();
  for (int index = 0; index < length; ++index)
  {
    const char byte = bytes[index];
    if ((byte == '\\' || byte == '|') && !WriteByte(handle, kEscape)) return 0;
    if (!WriteByte(handle, byte)) return 0;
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
  static const char kLineFeed = '\n';
  return WriteOneChar(kLineFeed);
}

unsigned char KEXStatsTreeWritableFile::WriteIndentation(int iLevel)
{
  static const char kTab = '\t';
  if (!WriteNewLine()) return 0;
  // The tabs go out one by one, as WriteString writes them (a tab needs no escape), without
  // building a text of them for every item.
  const unsigned int handle = _FileHandle;
  for (int level = 1; level < iLevel; ++level)
  {
    if (!WriteByte(handle, kTab)) return 0;
  }
  return 1;
}
