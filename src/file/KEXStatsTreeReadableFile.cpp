// The stats file reader: escaped fields, one byte per file-layer call.
#include "KEXStatsTreeReadableFile.h"

#include "KEXFile.h"
#include "KEXStatsTreeUtils.h"

namespace
{
// What IsEOF and ReadOneChar do together, the same two file-layer calls, on a handle that
// the caller keeps in a local: loaded from the object, it would be loaded again per byte.
inline bool ReadByte(unsigned int iHandle, char& oByte)
{
  if (KEXFEof(iHandle) != 1) return false;
  // KEXFRead stores the count on every path, so a first store here would only cost a reload.
  unsigned int done;
  return KEXFRead(iHandle, &oByte, 1, &done) == 0 && done == 1;
}
} // namespace

KEXStatsTreeReadableFile::KEXStatsTreeReadableFile(const KEXUnicodeString& iPath) : _FileHandle(0)
{
  KEXUnicodeString path(iPath);
  if (KEXFOpen(&path, "r", &_FileHandle) != 0) _FileHandle = 0;
}

KEXStatsTreeReadableFile::~KEXStatsTreeReadableFile()
{
  KEXFClose(_FileHandle);
  _FileHandle = 0;
}

unsigned char KEXStatsTreeReadableFile::IsFileOpen() { return _FileHandle != 0 ? 1 : 0; }

unsigned char KEXStatsTreeReadableFile::IsEOF() { return KEXFEof(_FileHandle) != 1 ? 1 : 0; }

unsigned char KEXStatsTreeReadableFile::ReadOneChar(char& oChar)
{
  unsigned int done = 0;
  return (KEXFRead(_FileHandle, &oChar, 1, &done) == 0 && done == 1) ? 1 : 0;
}

unsigned char KEXStatsTreeReadableFile::ReadNextField(KEXString& oText)
{
  oText = "";
  if (_FileHandle == 0) return 0;
  char byte = 0;
  if (IsEOF() || !ReadOneChar(byte)) return 0;
  if (byte == '|') return 1;
  // The handle goes into a local once: a byte appended to oText is a store that may, for all
  // the compiler knows, change this object, so the handle would otherwise be loaded again
  // for each of the two file-layer calls per byte.
  const unsigned int handle = _FileHandle;
  for (;;)
  {
    // Data that ends inside a field, a lone trailing backslash included, is a failed read:
    // a field cut short must never pass for a whole one.
    if (byte == '\\' && !ReadByte(handle, byte)) return 0;
    oText += KEXChar(byte);
    if (!ReadByte(handle, byte)) return 0;
    if (byte == '|') return 1;
  }
}

unsigned char KEXStatsTreeReadableFile::ReadItemContent(KEXString& oContent) { return ReadNextField(oContent); }

unsigned char KEXStatsTreeReadableFile::ReadTypeName(KEXString& oTypeName)
{
  // A field that cannot be read at all leaves the text empty: at the end of the data every
  // open list of children ends.
  ReadNextField(oTypeName);
  KEXStatsTreeUtils::TrimString(oTypeName);
  return oTypeName == "" ? 0 : 1;
}
