// KEXStatsTreeReadableFile: reads a stats file one field at a time. The object opens its
// file when constructed and closes it when destroyed.
#ifndef KEXStatsTreeReadableFile_h
#define KEXStatsTreeReadableFile_h

#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"
#include "foundation/KEXUnicodeString.h"

class KEXSTATSTREE_EXPORT KEXStatsTreeReadableFile
{
public:
  // Opens the file at iPath for reading; a failure shows only in IsFileOpen().
  KEXStatsTreeReadableFile(const KEXUnicodeString& iPath);
  ~KEXStatsTreeReadableFile();

  // The object owns its open file.
  KEXStatsTreeReadableFile(const KEXStatsTreeReadableFile&) = delete;
  KEXStatsTreeReadableFile& operator=(const KEXStatsTreeReadableFile&) = delete;

  // 1 when the file was opened.
  unsigned char IsFileOpen();

  // Reads the next field, unescaped, into oContent. 1 when a whole field up to its closing
  // bar was read; 0 when the file is not open, no data remains (oContent is then empty) or
  // the data ends inside the field (oContent then holds what was read of it).
  unsigned char ReadItemContent(KEXString& oContent);

  // Reads the next field and trims spaces, tabs and line feeds from it. 1 when the trimmed
  // text is not empty; 0 for an end-of-children field and at the end of the data.
  unsigned char ReadTypeName(KEXString& oTypeName);

protected:
  // 1 when no data remains.
  unsigned char IsEOF();
  // As ReadItemContent.
  unsigned char ReadNextField(KEXString& oText);
  // Reads one byte; 1 when it was read.
  unsigned char ReadOneChar(char& oChar);

private:
  // Tree reading asks it after each type name, to tell a failed read from the end of a list.
  friend class KEXStatsTreeDataItem;
  // 1 when a read of the file has failed (a disk error, for instance), as opposed to its
  // data ending, either before or now, in looking for the data after the field read last:
  // that field may then be cut short, and an empty type name does not mean the end of a list
  // of children. 0 otherwise, and when the file is not open.
  KEXSTATSTREE_INTERNAL unsigned char MetReadError();

  unsigned int _FileHandle;
};

#endif
