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
#include <utility>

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
  // Without a locale object (no memory for one), the process's locale is the best left.
  return cLocale != static_cast<locale_t>(nullptr) ? strtod_l(iText, nullptr, cLocale) : std::strtod(iText, nullptr);
}

// The number at the start of the text, after any white space that strtod skips.
double ParseNumber(const char* iText)
{
  const char* start = iText;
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

} // namespace

const KEXString KEXStatsTreeUtils::DoubleToString(double iValue)
{
  // to_chars with precision 20 in general format gives exactly the "%.20g" text of the C
  // locale: at most 27 characters for any double, inf and nan spelled as printf spells them.
  char buffer[128];
  *std::to_chars(buffer, buffer + sizeof(buffer) - 1, iValue, std::chars_format::general, 20).ptr = '\0';
  return KEXString(buffer);
}

double KEXStatsTreeUtils::StringToDouble(const KEXString& iText)
{
  // Number texts as the writer makes them have no white space at either end: only other
  // texts are copied and trimmed first.
  const int length = iText.GetLengthInChar();
  if (length > 0 && (IsTrimmedSpace(iText[0]) || IsTrimmedSpace(iText[length - 1])))
  {
    KEXString text(iText);
    TrimString(text);
    return ParseNumber(text);
  }
  return ParseNumber(iText);
}

void KEXStatsTreeUtils::TrimString(KEXString& ioText)
{
  // The runs of spaces, tabs and line feeds at both ends, in any mix, go whole: what
  // stripping each of the three characters in turn until nothing changes gives, found in one
  // scan so that no input costs more than its length.
  const int length = ioText.GetLengthInChar();
  int first = 0;
  while (first < length && IsTrimmedSpace(ioText[first])) ++first;
  int last = length;
  while (last > first && IsTrimmedSpace(ioText[last - 1])) --last;
  if (first == 0 && last == length) return;
  KEXString trimmed;
  for (int index = first; index < last; ++index) trimmed += ioText[index];
  ioText = std::move(trimmed);
}
