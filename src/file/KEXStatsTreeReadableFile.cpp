// The stats file reader: escaped fields, one byte per file-layer call.
#include "KEXStatsTreeReadableFile.h"

#include "KEXFile.h"
#include "KEXFileTable.h"
#include "KEXStatsTreeTrimmedSpace.h"
#include "KEXStatsTreeUtils.h"

namespace
{
// The reader's one byte path, which IsEOF, ReadOneChar and the field loop all take: KEXFEof
// and KEXFRead as the file layer's inline paths, so that the loop calls out only at the end
// of a buffer. The handle is a copy: a byte appended to a field's text is a store that may,
// for all the compiler knows, change the reader, so a handle read through the object would be
// loaded again for each of the two file-layer calls per byte.
class ByteSource
{
public:
  explicit ByteSource(unsigned int iHandle) : mHandle(iHandle) {}

  bool AtEnd() const { return KEXFileTable::Eof(mHandle) != 1; }

  // One one-byte read; true when the byte arrived.
  bool Read(char& oByte) const
  {
    unsigned int done = 0;
    return KEXFileTable::ReadOne(mHandle, &oByte, &done) == 0 && done == 1;
  }

  // A test for remaining data just before the read that it guards.
  bool ReadIfAny(char& oByte) const { return !AtEnd() && Read(oByte); }

private:
  unsigned int mHandle;
};

// The white space around a type name (the line feed and tabs that the writer puts before it)
// is what TrimString removes.
using KEXStatsTreeTrimmedSpace::IsTrimmedSpace;

// Reads the field after the first byte, which was not a bar, appending its unescaped bytes to
// oText; with kSkipLeadingBlanks, blanks that would begin the text are dropped instead.
template <bool kSkipLeadingBlanks>
bool ReadRestOfField(const ByteSource& iSource, char iByte, KEXString& oText)
{
  for (;;)
  {
    // Data that ends inside a field, a lone trailing backslash included, is a failed read:
    // a field cut short must never pass for a whole one.
    if (iByte == '\\' && !iSource.ReadIfAny(iByte)) return false;
    if (!kSkipLeadingBlanks || !IsTrimmedSpace(iByte) || oText.GetLengthInChar() != 0) oText += KEXChar(iByte);
    if (!iSource.ReadIfAny(iByte)) return false;
    if (iByte == '|') return true;
  }
}

// A whole field into oText, which starts empty; 1 when it ended with its bar.
template <bool kSkipLeadingBlanks>
unsigned char ReadField(unsigned int iHandle, KEXString& oText)
{
  oText = "";
  if (iHandle == 0) return 0;
  const ByteSource source(iHandle);
  char byte = 0;
  if (!source.ReadIfAny(byte)) return 0;
  if (byte == '|') return 1;
  return ReadRestOfField<kSkipLeadingBlanks>(source, byte, oText) ? 1 : 0;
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

unsigned char KEXStatsTreeReadableFile::MetReadError()
{
  const int more = KEXFEof(_FileHandle);
  return (more != 1 && more != 0) ? 1 : 0;
}

unsigned char KEXStatsTreeReadableFile::IsEOF() { return ByteSource(_FileHandle).AtEnd() ? 1 : 0; }

unsigned char KEXStatsTreeReadableFile::ReadOneChar(char& oChar) { return ByteSource(_FileHandle).Read(oChar) ? 1 : 0; }

unsigned char KEXStatsTreeReadableFile::ReadNextField(KEXString& oText) { return ReadField<false>(_FileHandle, oText); }

unsigned char KEXStatsTreeReadableFile::ReadItemContent(KEXString& oContent) { return ReadNextField(oContent); }

unsigned char KEXStatsTreeReadableFile::ReadTypeName(KEXString& oTypeName)
{
  // A field that cannot be read at all leaves the text empty: at the end of the data every
  // open list of children ends. The blanks that begin the text are dropped while it is read,
  // so trimming is left only for blanks at its end.
  ReadField<true>(_FileHandle, oTypeName);
  const int length = oTypeName.GetLengthInChar();
  if (length != 0 && IsTrimmedSpace(oTypeName[length - 1])) KEXStatsTreeUtils::TrimString(oTypeName);
  return oTypeName.GetLengthInChar() != 0 ? 1 : 0;
}
