// KEXStatsTreeTextEscape: how the companions and the tool print text from files, paths and
// arguments, so that every byte can be told apart and none controls a terminal: display text
// for people, JSON strings for scripts and markup text for reports; numbers and type names as
// people read them. Texts are kept raw and escaped only where they are printed.
#ifndef KEXStatsTreeTextEscape_h
#define KEXStatsTreeTextEscape_h

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

namespace KEXStatsTreeTextEscape
{
namespace detail
{
inline bool IsPrintableAscii(unsigned char iByte)
{
  return iByte >= 0x20 && iByte < 0x7F;
}

// The text with \\ \n \t \r, iQuote written as \iQuote (when not 0), printable ASCII as it
// is and every other byte with iHexFormat.
inline std::string Escape(const std::string& iText, char iQuote, const char* iHexFormat)
{
  std::string escaped;
  escaped.reserve(iText.size());
  for (char c : iText)
  {
    switch (c)
    {
    case '\\': escaped += "\\\\"; break;
    case '\n': escaped += "\\n"; break;
    case '\t': escaped += "\\t"; break;
    case '\r': escaped += "\\r"; break;
    default:
      if (c == iQuote && c != 0)
      {
        escaped += '\\';
        escaped += c;
      }
      else if (IsPrintableAscii(static_cast<unsigned char>(c)))
        escaped += c;
      else
      {
        char hex[8];
        std::snprintf(hex, sizeof hex, iHexFormat, static_cast<unsigned>(static_cast<unsigned char>(c)));
        escaped += hex;
      }
    }
  }
  return escaped;
}

inline std::size_t SkipDigits(const std::string& iText, std::size_t iPosition)
{
  while (iPosition < iText.size() && std::isdigit(static_cast<unsigned char>(iText[iPosition]))) ++iPosition;
  return iPosition;
}
} // namespace detail

// The text as the tool and the companions print every byte that comes from a file, a path or
// an argument: \\ \n \t \r for those bytes and \xHH for every other byte below 0x20 or from
// 0x7F up, so that no terminal control sequence and no line break of its own reaches the
// output. Printable ASCII stands as it is.
inline std::string EscapeForDisplay(const std::string& iText)
{
  return detail::Escape(iText, 0, "\\x%02X");
}

// As EscapeForDisplay, in double quotes, with \" for a double quote.
inline std::string QuoteForDisplay(const std::string& iText)
{
  return '"' + detail::Escape(iText, '"', "\\x%02X") + '"';
}

// The text as a JSON string literal. Each byte is one character: bytes from 0x80 up are written
// as \u0080 to \u00FF, so a script recovers the exact bytes by encoding the string as Latin-1.
inline std::string JsonString(const std::string& iText)
{
  return '"' + detail::Escape(iText, '"', "\\u%04X") + '"';
}

// Display text (as EscapeForDisplay and QuoteForDisplay give it, printable ASCII) with & < > "
// and ' written as character references, so that it stands as text in XML and HTML, element
// content and attribute values alike.
inline std::string MarkupFromDisplayText(const std::string& iDisplayText)
{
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

// Raw bytes as text in XML and HTML: escaped for display, then for markup.
inline std::string MarkupText(const std::string& iRaw)
{
  return MarkupFromDisplayText(EscapeForDisplay(iRaw));
}

// A number for people: the shortest text that reads back to the same double ("0.1", "1e-300",
// "26.460000000000004"); "inf", "-inf" and "nan" (whatever its sign) beyond the finite numbers.
// Stats files keep the library's own longer text; only what is printed for people is shortened.
inline std::string NumberForDisplay(double iValue)
{
  if (iValue != iValue) return "nan";
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, iValue);
  return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("?");
}

// A d item's number text as NumberForDisplay writes its value; a text that is not a whole
// number text is escaped for display as it is.
inline std::string NumberTextForDisplay(const std::string& iText)
{
  double value = 0;
  const char* const end = iText.data() + iText.size();
  const std::from_chars_result read = std::from_chars(iText.data(), end, value);
  if (iText.empty() || read.ec != std::errc() || read.ptr != end) return EscapeForDisplay(iText);
  return NumberForDisplay(value);
}

// The name by which people know a type: "root" for the root's ("__RootOfDataTree__", which no
// file holds), the type name itself for every other, raw.
inline std::string RootOrTypeName(const std::string& iType)
{
  return iType == "__RootOfDataTree__" ? std::string("root") : iType;
}

// RootOrTypeName escaped for display.
inline std::string TypeNameForDisplay(const std::string& iType)
{
  return EscapeForDisplay(RootOrTypeName(iType));
}

// True when the text is a number as JSON writes one (sign, digits, fraction, exponent).
inline bool IsJsonNumber(const std::string& iText)
{
  std::size_t at = 0;
  if (at < iText.size() && iText[at] == '-') ++at;
  const std::size_t intStart = at;
  at = detail::SkipDigits(iText, at);
  if (at == intStart || (iText[intStart] == '0' && at - intStart > 1)) return false;
  if (at < iText.size() && iText[at] == '.')
  {
    const std::size_t fracStart = ++at;
    at = detail::SkipDigits(iText, at);
    if (at == fracStart) return false;
  }
  if (at < iText.size() && (iText[at] == 'e' || iText[at] == 'E'))
  {
    ++at;
    if (at < iText.size() && (iText[at] == '+' || iText[at] == '-')) ++at;
    const std::size_t expStart = at;
    at = detail::SkipDigits(iText, at);
    if (at == expStart) return false;
  }
  return at == iText.size();
}
} // namespace KEXStatsTreeTextEscape

#endif
