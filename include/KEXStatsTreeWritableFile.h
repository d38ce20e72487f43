// KEXStatsTreeWritableFile: writes a stats file one field at a time. The object creates or
// empties its file when constructed and closes it when destroyed (or, for a whole tree, when
// WriteToFile finishes it). The file layer keeps up to 64 KiB of the bytes written before they
// go to the file, so a write learns of a failure (a full disk) only when that buffer is
// written out: when it is full, at WriteNewLine and at the close.
#ifndef KEXStatsTreeWritableFile_h
#define KEXStatsTreeWritableFile_h

#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"
#include "foundation/KEXUnicodeString.h"

class KEXSTATSTREE_EXPORT KEXStatsTreeWritableFile
{
public:
  // Opens the file at iPath for writing; a failure shows only in IsFileOpen().
  KEXStatsTreeWritableFile(const KEXUnicodeString& iPath);
  // Writes out what is buffered and closes the file. When a byte written through the object
  // did not reach the file, or the close failed (a network file system's late error), prints
  // the report line "Could not write to file: " with the path, once; nothing for an object
  // whose open failed.
  ~KEXStatsTreeWritableFile();

  // The object owns its open file.
  KEXStatsTreeWritableFile(const KEXStatsTreeWritableFile&) = delete;
  KEXStatsTreeWritableFile& operator=(const KEXStatsTreeWritableFile&) = delete;

  // 1 when the file was opened.
  unsigned char IsFileOpen();

  // Every write below returns 1 when all its bytes were taken and 0 at the first that was
  // not; bytes already taken stay in the file. After a failed write-out of the buffer every
  // later write returns 0.

  // Writes the file's prefix, which is empty; always 1.
  unsigned char WritePrefix();
  // A line feed and iLevel - 1 tabs (none for a level of 1 or less).
  unsigned char WriteIndentation(int iLevel);
  // The text with a backslash before every backslash and bar, then one bar.
  unsigned char WriteTypeName(const KEXString& iTypeName);
  unsigned char WriteItemContent(const KEXString& iContent);
  // One bar.
  unsigned char WriteDelimiter();
  unsigned char WriteEndOfChildren();
  // One line feed, the end of a stats file, then writes out what is buffered: 1 only when
  // every byte written so far reached the file.
  unsigned char WriteNewLine();

protected:
  // The byte, unchanged.
  unsigned char WriteOneChar(const char& iChar);
  // The text, escaped, with no closing bar; an empty text writes nothing and gives 1. A text
  // too long for GetLengthInChar to count writes nothing and gives 0.
  unsigned char WriteString(const KEXString& iText);

private:
  // WriteToFile finishes its file with it, to learn that the last bytes reached the file.
  friend class KEXStatsTreeDataTree;
  // Writes out what is buffered and closes the file: 1 when every byte written reached the
  // file and the close succeeded; 0 otherwise, and when no file is open. Afterwards the object
  // holds no file, so every later write fails and the destructor has nothing to close.
  KEXSTATSTREE_INTERNAL unsigned char CloseFile();

  unsigned int _FileHandle;
};

#endif
