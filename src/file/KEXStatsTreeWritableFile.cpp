// The stats file writer: escaped fields, line feeds and tabs, one byte per file-layer call.
#include "KEXStatsTreeWritableFile.h"

#include "KEXFile.h"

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
  const int length = iText.GetLengthInChar();
  for (int index = 0; index < length; ++index)
  {
    const char byte = iText[index];
    if ((byte == '\\' || byte == '|') && !WriteOneChar(kEscape)) return 0;
    if (!WriteOneChar(byte)) return 0;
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
  for (int level = 1; level < iLevel; ++level)
  {
    if (!WriteOneChar(kTab)) return 0;
  }
  return 1;
}
