// The foundation layer's Unicode string, held as UTF-8.
#include "KEXUnicodeString.h"

KEXUnicodeString::KEXUnicodeString(const char* iText) : _Utf8(iText ? iText : "") {}

KEXUnicodeString& KEXUnicodeString::operator=(const char* iText)
{
  _Utf8.assign(iText ? iText : "");
  return *this;
}

int KEXUnicodeString::GetLengthInChar() const
{
  // Every character starts with a byte that is not a UTF-8 continuation byte (10xxxxxx).
  int count = 0;
  for (const char byte : _Utf8)
  {
    if ((static_cast<unsigned char>(byte) & 0xC0u) != 0x80u) ++count;
  }
  return count;
}
