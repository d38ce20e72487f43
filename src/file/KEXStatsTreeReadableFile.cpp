// The stats file reader: escaped fields, one byte per file-layer call.
#include "KEXStatsTreeReadableFile.h"

#include "KEXFile.h"
#include "KEXStatsTreeUtils.h"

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
  for (;;)
  {
    // Data that ends inside a field, a lone trailing backslash included, is a failed read:
    // a field cut short must never pass for a whole one.
    if (byte == '\\' && (IsEOF() || !ReadOneChar(byte))) return 0;
    oText += KEXChar(byte);
    if (IsEOF() || !ReadOneChar(byte)) return 0;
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
