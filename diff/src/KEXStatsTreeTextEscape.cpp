// Escaping of text from files and paths for the outline, the reports, the messages and JSON.
#include "KEXStatsTreeTextEscape.h"

#include <cctype>
#include <cstdio>

namespace kexstats
{
namespace
{
std::string HexEscape(const char* iFormat, unsigned char iByte)
{
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, iFormat, static_cast<unsigned>(iByte));
  return buffer;
}

bool IsPrintableAscii(unsigned char iByte)
{
  // DEL (0x7F) and bytes from 0x80 up are refused, so a UTF-8 letter is escaped byte by byte: C3
  // A9 becomes \xC3\xA9.
  return iByte >= 0x20 && iByte < 0x7F;
}

// The text with \\ \n \t \r, iQuote written as \iQuote (when not 0), printable ASCII as it
// is and every other byte with iHexFormat.
std::string Escape(const std::string& iText, char iQuote, const char* iHexFormat)
{
  std::string escaped;
  escaped.reserve(iText.size());
  for (char c : iText)
  {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c)
    {
    case '\\': escaped += "\\\\"; break;
    case '\n': escaped += "\\n"; break;
    case '\t': escaped += "\\t"; break;
    case '\r': escaped += "\\r"; break;
    default:
      // An iQuote of 0 means no quote. Without the test for 0, a NUL byte would match it and be
      // written raw instead of as \x00.
      if (c == iQuote && c != 0)
        escaped += std::string{'\\', c};
      else if (IsPrintableAscii(byte))
        escaped += c;
      else
        escaped += HexEscape(iHexFormat, byte);
    }
  }
  return escaped;
}

// Returns iPosition unchanged when no digit stands there, which is how IsJsonNumber notices a
// missing part.
std::size_t SkipDigits(const std::string& iText, std::size_t iPosition)
{
  while (iPosition < iText.size() && std::isdigit(static_cast<unsigned char>(iText[iPosition]))) ++iPosition;
  return iPosition;
}
} // namespace

std::string EscapeForDisplay(const std::string& iText)
{
  return Escape(iText, 0, "\\x%02X");
}

std::string QuoteForDisplay(const std::string& iText)
{
  return '"' + Escape(iText, '"', "\\x%02X") + '"';
}

std::string MarkupFromDisplayText(const std::string& iDisplayText)
{
  // The input is read once, so the & of an entity written here is not escaped again.
  std::string markup;
  for (char c : iDisplayText)
  {
    switch (c)
    {
    case '&': markup += "&amp;"; break;
    case '<': markup += "&lt;"; break;
    case '>': markup += "&gt;"; break;
    case '"': markup += "&quot;"; break;
    case '\'': markup += "&#39;"; break;
    default: markup += c;
    }
  }
  return markup;
}

std::string JsonString(const std::string& iText)
{
  // JSON has no \x escape, so a byte outside ASCII becomes the code point of its own value.
  return '"' + Escape(iText, '"', "\\u%04X") + '"';
}

bool IsJsonNumber(const std::string& iText)
{
  std::size_t at = 0;
  if (at < iText.size() && iText[at] == '-') ++at;
  const std::size_t intStart = at;
  at = SkipDigits(iText, at);
  // Refuses a missing integer part and a leading zero: "-" and "012" fail, "0" and "-0.5" go on.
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
  // Leftover characters refuse the text, such as the x in "1x".
  return at == iText.size();
}
} // namespace kexstats
