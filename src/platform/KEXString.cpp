// The foundation layer's 8-bit string and its stream insertion.
#include "KEXString.h"

#include <cstring>
#include <ostream>

KEXString::KEXString(const char* iText) : _Bytes(iText ? iText : "") {}

KEXString& KEXString::operator=(const char* iText)
{
  // The reader empties its field text this way once per field: clear() keeps the storage.
  if (!iText || !*iText)
    _Bytes.clear();
  else
    _Bytes.assign(iText);
  return *this;
}

int KEXString::operator==(const char* iText) const
{
  const char* text = iText ? iText : "";
  return _Bytes.size() == std::strlen(text) && _Bytes.compare(0, _Bytes.size(), text) == 0;
}

KEXString KEXString::Strip(KEXStripMode /*iMode: both ends is the only mode*/, KEXChar iChar) const
{
  // Every type name read passes through here: plain loops and one construction, no search
  // calls and no replace into an existing string.
  const char stripped = static_cast<char>(iChar);
  const char* begin = _Bytes.data();
  const char* end = begin + _Bytes.size();
  while (begin != end && *begin == stripped) ++begin;
  while (end != begin && end[-1] == stripped) --end;
  KEXString result;
  result._Bytes = std::string(begin, end);
  return result;
}

std::ostream& operator<<(std::ostream& ioStream, const KEXString& iString)
{
  return ioStream.write(iString._Bytes.data(), static_cast<std::streamsize>(iString._Bytes.size()));
}
