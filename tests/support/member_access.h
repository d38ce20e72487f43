// The one way tests reach the protected members of items, factories and stats files: pointers
// to members named in never-instantiated derived structs (they work on any base object).
#ifndef KEXSTATS_TEST_SUPPORT_MEMBER_ACCESS_H
#define KEXSTATS_TEST_SUPPORT_MEMBER_ACCESS_H

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeReadableFile.h"
#include "KEXStatsTreeWritableFile.h"
#include "KEXString.h"

#include <string>

struct ItemAccess : KEXStatsTreeDataItem
{
  static const KEXString ContentOf(KEXStatsTreeDataItem& iItem) { return (iItem.*&ItemAccess::Content)(); }

  static unsigned char ReadContent(KEXStatsTreeDataItem& iItem, const KEXString& iText)
  {
    return (iItem.*&ItemAccess::ReadItsOwnContent)(iText);
  }

  static KEXRawCollPV& ChildrenOf(KEXStatsTreeDataItem& iItem) { return iItem.*&ItemAccess::_Children; }
};

// The protected setter of a d item.
struct NumberAccess : KEXStatsTreeDataItem_d
{
  static void SetValue(KEXStatsTreeDataItem_d& ioItem, double iValue) { (ioItem.*&NumberAccess::SetDoubleValue)(iValue); }
};

struct FactoryAccess : KEXStatsTreeDataItemFactory
{
  static KEXStatsTreeDataItemFactory* Head() { return _FactoryListHead; }

  static KEXStatsTreeDataItemFactory* NextOf(const KEXStatsTreeDataItemFactory& iFactory)
  {
    return iFactory.*&FactoryAccess::_Next;
  }

  static const KEXString TypeNameOf(const KEXStatsTreeDataItemFactory& iFactory)
  {
    return (iFactory.*&FactoryAccess::TypeName)();
  }
};

// The byte operations below the field functions of a reader.
struct ReaderAccess : KEXStatsTreeReadableFile
{
  static unsigned char AtEnd(KEXStatsTreeReadableFile& ioReader) { return (ioReader.*&ReaderAccess::IsEOF)(); }

  static unsigned char NextField(KEXStatsTreeReadableFile& ioReader, KEXString& oText)
  {
    return (ioReader.*&ReaderAccess::ReadNextField)(oText);
  }

  static unsigned char OneChar(KEXStatsTreeReadableFile& ioReader, char& oChar)
  {
    return (ioReader.*&ReaderAccess::ReadOneChar)(oChar);
  }

  // What remains unread, byte by byte.
  static std::string Rest(KEXStatsTreeReadableFile& ioReader)
  {
    std::string rest;
    char byte = 0;
    while (!AtEnd(ioReader) && OneChar(ioReader, byte)) rest += byte;
    return rest;
  }
};

// The byte operations below the field functions of a writer.
struct WriterAccess : KEXStatsTreeWritableFile
{
  static unsigned char OneChar(KEXStatsTreeWritableFile& ioWriter, char iChar)
  {
    return (ioWriter.*&WriterAccess::WriteOneChar)(iChar);
  }

  static unsigned char String(KEXStatsTreeWritableFile& ioWriter, const KEXString& iText)
  {
    return (ioWriter.*&WriterAccess::WriteString)(iText);
  }
};

#endif
