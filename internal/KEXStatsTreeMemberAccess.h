// KEXStatsTreeMemberAccess: the one way the companions, the tool and the tests reach protected
// members of the library's classes: pointers to members named through never-instantiated
// derived structs, which apply to any object of the base. Inline, since the difference engine
// reads them for every item of both trees.
#ifndef KEXStatsTreeMemberAccess_h
#define KEXStatsTreeMemberAccess_h

#include "KEXRawCollPV.h"
#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeReadableFile.h"
#include "KEXStatsTreeWritableFile.h"
#include "KEXString.h"

#include <string>

namespace KEXStatsTreeMemberAccess
{
struct ItemAccess : KEXStatsTreeDataItem
{
  static KEXRawCollPV& ChildrenOf(KEXStatsTreeDataItem& iItem) { return iItem.*&ItemAccess::_Children; }
  // The child at iPosition, 1 to the number of children.
  static KEXStatsTreeDataItem& ChildAt(KEXStatsTreeDataItem& iItem, int iPosition)
  {
    return *static_cast<KEXStatsTreeDataItem*>(ChildrenOf(iItem)[iPosition]);
  }
  // Calls Content() virtually: the content text the library's writer puts in a stats file.
  static const KEXString ContentOf(KEXStatsTreeDataItem& iItem) { return (iItem.*&ItemAccess::Content)(); }

  static unsigned char ReadContent(KEXStatsTreeDataItem& iItem, const KEXString& iText)
  {
    return (iItem.*&ItemAccess::ReadItsOwnContent)(iText);
  }
};

// The payloads below take an item known to be of that class.
struct StringOfS : KEXStatsTreeDataItem_s
{
  static const KEXString& Of(KEXStatsTreeDataItem& iItem)
  {
    return static_cast<KEXStatsTreeDataItem_s&>(iItem).*&StringOfS::_StringValue;
  }
};

struct StringOfPickedObject : KEXStatsTreeDataItem_PickedObject
{
  static const KEXString& Of(KEXStatsTreeDataItem& iItem)
  {
    return static_cast<KEXStatsTreeDataItem_PickedObject&>(iItem).*&StringOfPickedObject::_StringValue;
  }
};

struct NumberAccess : KEXStatsTreeDataItem_d
{
  static double Of(KEXStatsTreeDataItem& iItem) { return static_cast<KEXStatsTreeDataItem_d&>(iItem).*&NumberAccess::_DoubleValue; }
  // The protected setter of a d item.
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
} // namespace KEXStatsTreeMemberAccess

#endif
