// The foundation layer's Unicode string, held as UTF-8.
#include "KEXUnicodeString.h"

KEXUnicodeString::KEXUnicodeString(const char* iText) : mUtf8(iText ? iText : "") {}

KEXUnicodeString& KEXUnicodeString::operator=(const char* iText)
{
  mUtf8.assign(iText ? iText : "");
  return *this;
}

int KEXUnicodeString::GetLengthInChar() const
{
  // Every character starts with a byte that is not a UTF-8 continuation byte (10xxxxxx);
  // continuation bytes at the very start (invalid text) count as one character, so that
  // only the empty string has no characters.
  auto isContinuation = [](char iByte) { return (static_cast<unsigned char>(iByte) & 0xC0u) == 0x80u; };
  int count = (!mUtf8.empty() && isContinuation(mUtf8[0])) ? 1 : 0;
  for (const char byte : mUtf8)
  {
    if (!isContinuation(byte)) ++count;
  }
  return count;
}
