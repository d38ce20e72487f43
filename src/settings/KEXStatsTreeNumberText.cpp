// The number text of double items and the trimming of type names. Numbers are always
// written and read with a decimal point, whatever the process's locale: a file written
// under one locale must read back the same under any other.
#include "KEXStatsTreeUtils.h"

#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <system_error>

namespace
{
bool IsStrtodSpace(char iChar)
{
  return iChar == ' ' || iChar == '\t' || iChar == '\n' || iChar == '\v' || iChar == '\f' || iChar == '\r';
}

// The white space that TrimString removes; carriage returns and other controls stay.
bool IsTrimmedSpace(char iChar) { return iChar == ' ' || iChar == '\t' || iChar == '\n'; }

bool StartsWithHexPrefix(const char* iText)
{
  if (*iText == '-') ++iText;
  return iText[0] == '0' && (iText[1] == 'x' || iText[1] == 'X');
}

// strtod in the C locale, for the forms and ranges that from_chars does not read as strtod.
double StrtodInCLocale(const char* iText)
{
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(iText, nullptr, cLocale);
}
} // namespace

const KEXString KEXStatsTreeUtils::DoubleToString(double iValue)
{
  // to_chars with precision 20 in general format gives exactly the "%.20g" text of the C
  // locale: at most 27 characters for any double, inf and nan spelled as printf spells them.
  char buffer[128] = {};
  std::to_chars(buffer, buffer + sizeof(buffer) - 1, iValue, std::chars_format::general, 20);
  return KEXString(buffer);
}

double KEXStatsTreeUtils::StringToDouble(const KEXString& iText)
{
  KEXString text(iText);
  TrimString(text);
  const char* start = text;
  while (IsStrtodSpace(*start)) ++start;
  // from_chars reads what strtod reads except a leading '+', the hexadecimal form, values
  // out of range and the payload of "nan(...)"; those go to strtod itself.
  if (*start != '+' && !StartsWithHexPrefix(start))
  {
    double value = 0.0;
    const std::from_chars_result parsed = std::from_chars(start, start + std::strlen(start), value);
    if (parsed.ec == std::errc() && !std::isnan(value)) return value;
  }
  return StrtodInCLocale(start);
}

void KEXStatsTreeUtils::TrimString(KEXString& ioText)
{
  int length = ioText.GetLengthInChar();
  if (length == 0 || (!IsTrimmedSpace(ioText[0]) && !IsTrimmedSpace(ioText[length - 1]))) return;
  do
  {
    length = ioText.GetLengthInChar();
    ioText = ioText.Strip(KEXString::KEXStripBothEnds, KEXChar(' '));
    ioText = ioText.Strip(KEXString::KEXStripBothEnds, KEXChar('\t'));
    ioText = ioText.Strip(KEXString::KEXStripBothEnds, KEXChar('\n'));
  } while (ioText.GetLengthInChar() != length);
}
