// Escaping of item contents for the outline, the difference report and JSON output.
#include "TextEscape.h"

#include <cctype>
#include <cstdio>

namespace kexstats
{
namespace
{
// Turns arbitrary bytes into printable ASCII for display and JSON, and tests whether a text is a
// valid JSON number. Both quoted forms go through EscapeInQuotes and differ just in the hex format
// they pass; EscapeForDisplay applies the same short escapes but adds no quotes.
std::string HexEscape(const char* iFormat, unsigned char iByte)
{
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, iFormat, static_cast<unsigned>(iByte));
  return buffer;
}

// Taking the byte as unsigned keeps values from 0x80 up from comparing as negative.
bool IsPrintableAscii(unsigned char iByte)
{
  return iByte >= 0x20 && iByte < 0x7F;
}

// The text in double quotes; the bytes that are not printable ASCII and have no short escape
// are written with iHexFormat.
std::string EscapeInQuotes(const std::string& iText, const char* iHexFormat)
{
  std::string quoted = "\"";
  for (char c : iText)
  {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c)
    {
    case '"': quoted += "\\\""; break;
    case '\\': quoted += "\\\\"; break;
    case '\n': quoted += "\\n"; break;
    case '\t': quoted += "\\t"; break;
    case '\r': quoted += "\\r"; break;
    default: quoted += IsPrintableAscii(byte) ? std::string(1, c) : HexEscape(iHexFormat, byte);
    }
  }
  return quoted + "\"";
}

// Returns iPosition unchanged when no digit stands there, which is how IsJsonNumber notices a
// missing part.
std::size_t SkipDigits(const std::string& iText, std::size_t iPosition)
{
  while (iPosition < iText.size() && std::isdigit(static_cast<unsigned char>(iText[iPosition]))) ++iPosition;
  return iPosition;
}
} // namespace

// Double quotes stay as they are. Backslashes are doubled, so a backslash and n in the text differ
// from an escaped line feed.
std::string EscapeForDisplay(const std::string& iText)
{
  std::string escaped;
  for (char c : iText)
  {
    switch (c)
    {
    case '\\': escaped += "\\\\"; break;
    case '\n': escaped += "\\n"; break;
    case '\t': escaped += "\\t"; break;
    case '\r': escaped += "\\r"; break;
    default:
      escaped += IsPrintableAscii(static_cast<unsigned char>(c)) ? std::string(1, c) : HexEscape("\\x%02X", static_cast<unsigned char>(c));
    }
  }
  return escaped;
}

std::string QuoteForDisplay(const std::string& iText)
{
  return EscapeInQuotes(iText, "\\x%02X");
}

std::string JsonString(const std::string& iText)
{
  return EscapeInQuotes(iText, "\\u%04X");
}

// Accepts "-0.5e+3"; rejects "01", ".5", "1.", "+1" and "nan", which JSON does not allow.
bool IsJsonNumber(const std::string& iText)
{
  std::size_t at = 0;
  if (at < iText.size() && iText[at] == '-') ++at;
  const std::size_t intStart = at;
  at = SkipDigits(iText, at);
  if (at == intStart || (iText[intStart] == '0' && at - intStart > 1)) return false;
  if (at < iText.size() && iText[at] == '.')
  {
    const std::size_t fracStart = ++at;
    at = SkipDigits(iText, at);
    if (at == fracStart) return false;
  }
  if (at < iText.size() && (iText[at] == 'e' || iText[at] == 'E'))
  {
    ++at;
    if (at < iText.size() && (iText[at] == '+' || iText[at] == '-')) ++at;
    const std::size_t expStart = at;
    at = SkipDigits(iText, at);
    if (at == expStart) return false;
  }
  // Text left over after the number, even a space, makes it invalid.
  return at == iText.size();
}
} // namespace kexstats
