// The number text of double items and the trimming of type names. Numbers are always
// written and read with a decimal point, whatever the process's locale: a file written
// under one locale must read back the same under any other.
#include "KEXStatsTreeUtils.h"

#include "KEXStatsTreeCNumber.h"
#include "KEXStatsTreeTrimmedSpace.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace
{
bool IsStrtodSpace(char iChar)
{
  return iChar == ' ' || iChar == '\t' || iChar == '\n' || iChar == '\v' || iChar == '\f' || iChar == '\r';
}

using KEXStatsTreeTrimmedSpace::IsTrimmedSpace;

bool StartsWithHexPrefix(const char* iText)
{
  if (*iText == '-') ++iText;
  return iText[0] == '0' && (iText[1] == 'x' || iText[1] == 'X');
}

// Both compilers the library supports have a 128-bit integer; __extension__ marks it as
// theirs, not the language's.
__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t kPowersOfTen[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

int DecimalDigitCount(std::uint64_t iValue)
{
  int count = 1;
  while (count < 20 && iValue >= kPowersOfTen[count]) ++count;
  return count;
}

// Writes the ten lowest decimal digits of iValue, leading zeros included, before oEnd; two
// at a time, which halves the divisions.
void WriteTenDigitsBefore(char* oEnd, std::uint64_t iValue)
{
  static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";
  for (int pair = 0; pair < 5; ++pair, iValue /= 100)
  {
    oEnd -= 2;
    std::memcpy(oEnd, kPairs + 2 * (iValue % 100), 2);
  }
}

// The "%.20g" text of a double whose magnitude lies in [1, 2^63), exactly as printf writes
// it under the default rounding, and its end; null for any other double, which then goes
// to to_chars. In that range the text is never in exponent form, and the value times the
// power of ten that leaves it 20 integer digits needs at most 117 bits, so one 128-bit
// product and shift round it exactly (halfway cases to even), without the general
// algorithm's cost.
char* FormatTwentyDigits(double iValue, char* oText)
{
  std::uint64_t bits = 0;
  std::memcpy(&bits, &iValue, sizeof(bits));
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
  if (biasedExponent < 1023 || biasedExponent >= 1023 + 63) return nullptr;
  const std::uint64_t mantissa = (bits & ((1ull << 52) - 1)) | (1ull << 52);
  // The value is mantissa * 2^exponent, exponent in [-52, 10].
  const int exponent = biasedExponent - 1075;
  int integerDigits = DecimalDigitCount(exponent >= 0 ? mantissa << exponent : mantissa >> -exponent);
  Uint128 digits = static_cast<Uint128>(mantissa) * kPowersOfTen[20 - integerDigits];
  if (exponent >= 0)
  {
    digits <<= exponent;
  }
  else
  {
    const int shift = -exponent;
    const Uint128 rest = digits & ((static_cast<Uint128>(1) << shift) - 1);
    const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
    digits >>= shift;
    if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
  }
  // Rounding up to a power of ten adds an integer digit: the 20 digits are then 1 and zeros.
  if (digits == static_cast<Uint128>(kPowersOfTen[19]) * 10)
  {
    digits = kPowersOfTen[19];
    ++integerDigits;
  }
  char text[20];
  WriteTenDigitsBefore(text + 10, static_cast<std::uint64_t>(digits / kPowersOfTen[10]));
  WriteTenDigitsBefore(text + 20, static_cast<std::uint64_t>(digits % kPowersOfTen[10]));
  char* out = oText;
  if (bits >> 63) *out++ = '-';
  std::memcpy(out, text, static_cast<std::size_t>(integerDigits));
  out += integerDigits;
  // Like printf's %g, no trailing zeros of the fraction, and no point without a fraction.
  int fractionEnd = 20;
  while (fractionEnd > integerDigits && text[fractionEnd - 1] == '0') --fractionEnd;
  if (fractionEnd > integerDigits)
  {
    *out++ = '.';
    std::memcpy(out, text + integerDigits, static_cast<std::size_t>(fractionEnd - integerDigits));
    out += fractionEnd - integerDigits;
  }
  return out;
}

// Whether the double mantissa * 2^exponent, with a magnitude in [1, 2^63), lies nearer than
// half the gap to its neighbours to the decimal digits / 10^fractionDigits (digits < 10^20,
// fractionDigits <= 19): then it is the double nearest to that decimal, which is what strtod
// gives for it. Every product fits 127 bits. Exact halfway cases answer false.
bool IsNearestDouble(Uint128 iDigits, int iFractionDigits, std::uint64_t iMantissa, int iExponent)
{
  const Uint128 scale = kPowersOfTen[iFractionDigits];
  // Both sides times 10^fractionDigits and, below 2^52, times 2^-exponent: integers.
  const Uint128 decimal = iExponent < 0 ? iDigits << -iExponent : iDigits;
  const Uint128 binary = iExponent < 0 ? static_cast<Uint128>(iMantissa) * scale : (static_cast<Uint128>(iMantissa) * scale) << iExponent;
  const Uint128 gap = iExponent < 0 ? scale : scale << iExponent;
  const Uint128 distance = decimal > binary ? decimal - binary : binary - decimal;
  // Below a power of two the gap to the next smaller double is half as wide.
  const bool narrowerBelow = iMantissa == (1ull << 52) && decimal < binary;
  return (narrowerBelow ? 4 * distance : 2 * distance) < gap;
}

// The value of a fixed-notation number text ([-]digits[.digits], no leading zero, at most 20
// digits, no exponent after it) when its nearest double has a magnitude in [1, 2^63), the form
// in which DoubleToString writes such doubles and in which most number texts of a stats file
// come; false for any other text, which then takes the general path. A double quotient is
// within a unit or two of the answer, and an exact integer test picks the one among it and
// its two neighbours that is nearest to the text.
bool ParseOwnFixedText(const char* iText, double& oValue)
{
  const char* cursor = iText;
  const bool negative = *cursor == '-';
  if (negative) ++cursor;
  if (*cursor < '1' || *cursor > '9') return false;
  std::uint64_t high = 0; // the digits before the last one, at most 19
  int digitCount = 0;
  int fractionDigits = 0;
  unsigned lastDigit = 0;
  bool inFraction = false;
  for (;; ++cursor)
  {
    if (*cursor == '.' && !inFraction)
    {
      inFraction = true;
      continue;
    }
    if (*cursor < '0' || *cursor > '9') break;
    if (++digitCount > 20) return false;
    if (digitCount > 1) high = high * 10 + lastDigit;
    lastDigit = static_cast<unsigned>(*cursor - '0');
    if (inFraction) ++fractionDigits;
  }
  if (*cursor == 'e' || *cursor == 'E' || fractionDigits > 19) return false;
  const Uint128 digits = static_cast<Uint128>(high) * 10 + lastDigit;
  const double estimate = (static_cast<double>(high) * 10.0 + lastDigit) / static_cast<double>(kPowersOfTen[fractionDigits]);
  std::uint64_t estimateBits = 0;
  std::memcpy(&estimateBits, &estimate, sizeof estimateBits);
  for (const std::uint64_t bits : {estimateBits, estimateBits + 1, estimateBits - 1})
  {
    const int biasedExponent = static_cast<int>(bits >> 52);
    if (biasedExponent < 1023 || biasedExponent >= 1023 + 63) continue;
    const std::uint64_t mantissa = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    if (!IsNearestDouble(digits, fractionDigits, mantissa, biasedExponent - 1075)) continue;
    std::memcpy(&oValue, &bits, sizeof oValue);
    if (negative) oValue = -oValue;
    return true;
  }
  return false;
}

// The number at the start of the text, after any white space that strtod skips.
double ParseNumber(const char* iText)
{
  const char* start = iText;
  while (IsStrtodSpace(*start)) ++start;
  double value = 0.0;
  if (ParseOwnFixedText(start, value)) return value;
  // from_chars reads what strtod reads except a leading '+', the hexadecimal form, values
  // out of range and the payload of "nan(...)"; those go to strtod itself.
  if (*start != '+' && !StartsWithHexPrefix(start))
  {
    const std::from_chars_result parsed = std::from_chars(start, start + std::strlen(start), value);
    if (parsed.ec == std::errc() && !std::isnan(value)) return value;
  }
  return KEXStatsTreeCNumber::StrtodInCLocale(start);
}

} // namespace

const KEXString KEXStatsTreeUtils::DoubleToString(double iValue)
{
  // to_chars with precision 20 in general format gives exactly the "%.20g" text of the C
  // locale: at most 27 characters for any double, inf and nan spelled as printf spells them.
  // It costs several hundred instructions a number, so the common magnitudes from 1 to 2^63
  // take FormatTwentyDigits, which gives the same text for a fraction of that.
  char buffer[128];
  char* end = FormatTwentyDigits(iValue, buffer);
  if (!end) end = std::to_chars(buffer, buffer + sizeof(buffer) - 1, iValue, std::chars_format::general, 20).ptr;
  *end = '\0';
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
