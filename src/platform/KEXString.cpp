// The foundation layer's 8-bit string and its stream insertion.
#include "KEXString.h"

#include <cstring>
#include <ostream>

KEXString::KEXString(const char* iText) : _Bytes(iText ? iText : "") {}

KEXString& KEXString::operator=(const char* iText)
{
  _Bytes.assign(iText ? iText : "");
  return *this;
}

int KEXString::operator==(const char* iText) const
{
  const char* text = iText ? iText : "";
  return _Bytes.size() == std::strlen(text) && _Bytes.compare(0, _Bytes.size(), text) == 0;
}

KEXString KEXString::Strip(KEXStripMode /*iMode: both ends is the only mode*/, KEXChar iChar) const
{
  const char stripped = static_cast<char>(iChar);
  const std::size_t first = _Bytes.find_first_not_of(stripped);
  KEXString result;
  if (first != std::string::npos)
  {
    const std::size_t last = _Bytes.find_last_not_of(stripped);
    result._Bytes.assign(_Bytes, first, last - first + 1);
  }
  return result;
}

std::ostream& operator<<(std::ostream& ioStream, const KEXString& iString)
{
  return ioStream.write(iString._Bytes.data(), static_cast<std::streamsize>(iString._Bytes.size()));
}
