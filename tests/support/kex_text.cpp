// Byte-exact conversions between KEXString and std::string.
#include "kex_text.h"

// Both directions copy byte by byte, by length and not up to a terminator, so "a\0b" stays three
// bytes either way.
std::string Bytes(const KEXString& iText)
{
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(iText.GetLengthInChar()));
  for (int index = 0; index < iText.GetLengthInChar(); ++index) bytes += static_cast<char>(iText[index]);
  return bytes;
}

KEXString ToKEXString(const std::string& iBytes)
{
  KEXString text;
  for (char byte : iBytes) text += KEXChar(byte);
  return text;
}
