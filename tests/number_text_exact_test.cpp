// DoubleToString against printf's "%.20g" over millions of doubles: random bit patterns of
// every kind, the magnitudes from 1 to 2^63 that the short formatting path serves, exact
// halfway cases, neighbours of powers of ten and two, and the benchmark's own numbers.
// StringToDouble against strtod over millions of texts in and around its quick path.
#include "KEXStatsTreeUtils.h"
#include "kex_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// KEXSTATS_NUMBER_TEXT_ROUNDS multiplies the number of random cases for a longer campaign.
long Rounds()
{
  const char* text = std::getenv("KEXSTATS_NUMBER_TEXT_ROUNDS");
  const long rounds = text ? std::atol(text) : 1;
  return rounds > 0 ? rounds : 1;
}

double FromBits(std::uint64_t iBits)
{
  double value = 0.0;
  std::memcpy(&value, &iBits, sizeof value);
  return value;
}

// Compares one double; returns false, after recording a failure, when the texts differ.
bool MatchesPrintf(double iValue, const char* iDescription)
{
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.20g", iValue);
  const KEXString actual = KEXStatsTreeUtils::DoubleToString(iValue);
  if (std::strcmp(expected, actual) == 0) return true;
  ADD_FAILURE() << iDescription << ": bits " << std::hex << [&] {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &iValue, sizeof bits);
    return bits;
  }() << ", printf \"" << expected << "\", DoubleToString \"" << static_cast<const char*>(actual) << "\"";
  return false;
}

// Runs iCount cases from iNext, stopping at the first mismatch so that one fault does not
// flood the output.
void CompareMany(long iCount, const std::function<double()>& iNext, const char* iDescription)
{
  for (long index = 0; index < iCount; ++index)
    if (!MatchesPrintf(iNext(), iDescription)) return;
}

// A double with the given biased exponent, random mantissa bits and random sign.
double RandomWithExponent(std::mt19937_64& ioRandom, int iBiasedExponent)
{
  const std::uint64_t mantissa = ioRandom() & ((1ull << 52) - 1);
  const std::uint64_t sign = ioRandom() & (1ull << 63);
  return FromBits(sign | (static_cast<std::uint64_t>(iBiasedExponent) << 52) | mantissa);
}
} // namespace

TEST(DoubleToStringExactTest, RandomBitPatternsOfEveryKind)
{
  // Subnormals, zeros, infinities, not-a-numbers and every exponent, as they come.
  std::mt19937_64 random(20261222);
  CompareMany(2000000 * Rounds(), [&] { return FromBits(random()); }, "random bits");
}

TEST(DoubleToStringExactTest, EveryExponentFromOneToTwoToThe63)
{
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> exponent(1023 - 2, 1023 + 64);
  CompareMany(4000000 * Rounds(), [&] { return RandomWithExponent(random, exponent(random)); },
              "random mantissa near and inside [1, 2^63)");
}

TEST(DoubleToStringExactTest, HalfwayCasesRoundToEven)
{
  // Between 2^45 and 2^47 the exact value of an odd mantissa lies halfway between two
  // 20-digit texts: the last digit must round to even, as printf rounds it.
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> exponent(1023 + 45, 1023 + 46);
  CompareMany(1000000 * Rounds(), [&] { return RandomWithExponent(random, exponent(random)); }, "between 2^45 and 2^47");
  CompareMany(1000000 * Rounds(),
              [&] {
                const std::uint64_t bits = (static_cast<std::uint64_t>(exponent(random)) << 52) | (random() & ((1ull << 52) - 1)) | 1;
                return FromBits(bits);
              },
              "odd mantissas between 2^45 and 2^47");
}

TEST(DoubleToStringExactTest, NeighboursOfPowersOfTenAndTwo)
{
  for (int power = -30; power <= 40; ++power)
  {
    double value = std::pow(10.0, power);
    for (int step = 0; step < 200; ++step) value = std::nextafter(value, 0.0);
    for (int step = 0; step < 400; ++step, value = std::nextafter(value, HUGE_VAL))
    {
      if (!MatchesPrintf(value, "near a power of ten") || !MatchesPrintf(-value, "near a negative power of ten")) return;
    }
  }
  for (int power = -5; power <= 70; ++power)
  {
    double value = std::ldexp(1.0, power);
    for (int step = 0; step < 200; ++step) value = std::nextafter(value, 0.0);
    for (int step = 0; step < 400; ++step, value = std::nextafter(value, HUGE_VAL))
    {
      if (!MatchesPrintf(value, "near a power of two")) return;
    }
  }
}

TEST(DoubleToStringExactTest, IntegersAndShortFractions)
{
  for (long integer = 0; integer < 1000000; ++integer)
  {
    if (!MatchesPrintf(static_cast<double>(integer), "small integer") ||
        !MatchesPrintf(integer / 8.0, "eighths") || !MatchesPrintf(integer / 10.0, "tenths"))
      return;
  }
  std::mt19937_64 random(3);
  CompareMany(1000000 * Rounds(), [&] { return static_cast<double>(random() >> (random() % 64)); }, "random integer");
}

TEST(DoubleToStringExactTest, TheBenchmarkNumbers)
{
  // Every number that the benchmark's workload writes at its largest scale.
  for (int group = 0; group < 4000; ++group)
    for (int child = 0; child < 1000; child += 3)
      if (!MatchesPrintf((group * 1000.0 + child) / 7.0, "benchmark number")) return;
}

// StringToDouble against strtod (this program keeps the C locale) over millions of texts:
// the number texts of doubles in and around [1, 2^63), whose fixed notation the quick reading
// path takes, and the texts next to them that it must hand on or read exactly as well.
namespace
{
bool ReadsAsStrtod(const std::string& iText, const char* iDescription)
{
  const double expected = std::strtod(iText.c_str(), nullptr);
  const double actual = KEXStatsTreeUtils::StringToDouble(ToKEXString(iText));
  if (std::memcmp(&expected, &actual, sizeof expected) == 0) return true;
  ADD_FAILURE() << iDescription << ": \"" << iText << "\" strtod " << expected << ", StringToDouble " << actual;
  return false;
}

// The text of the value and its neighbours in form: a changed last digit, a digit more, a
// digit less, and what strtod reads differently or stops at after the number.
bool TextsAroundReadAsStrtod(double iValue, const char* iDescription)
{
  const std::string text(static_cast<const char*>(KEXStatsTreeUtils::DoubleToString(iValue)));
  std::string lastDigitUp = text;
  char& last = lastDigitUp.back();
  last = last == '9' ? '0' : static_cast<char>(last + 1);
  const std::string pointed = text.find('.') == std::string::npos ? text + ".5" : text + "5";
  const std::string variants[] = {text,
                                  lastDigitUp,
                                  pointed,
                                  text.substr(0, text.size() - 1),
                                  text + "e3",
                                  text + "E-2",
                                  text + "e",
                                  text + "x",
                                  text + ".",
                                  "0" + text,
                                  "+" + text,
                                  " " + text};
  for (const std::string& variant : variants)
    if (!ReadsAsStrtod(variant, iDescription)) return false;
  return true;
}

void ReadMany(long iCount, const std::function<double()>& iNext, const char* iDescription)
{
  for (long index = 0; index < iCount; ++index)
    if (!TextsAroundReadAsStrtod(iNext(), iDescription)) return;
}
} // namespace

TEST(StringToDoubleExactTest, RandomMantissasInAndAroundTheFixedRange)
{
  std::mt19937_64 random(31);
  std::uniform_int_distribution<int> exponent(1023 - 3, 1023 + 65);
  ReadMany(500000 * Rounds(), [&] { return RandomWithExponent(random, exponent(random)); },
           "random mantissa near and inside [1, 2^63)");
  ReadMany(200000 * Rounds(), [&] { return FromBits(random()); }, "random bits");
}

TEST(StringToDoubleExactTest, EveryBoundaryOfTheFixedRange)
{
  // Both ends of [1, 2^63), every power of ten inside (where the digit count changes) and
  // every power of two (where the gap between doubles halves).
  std::vector<double> boundaries = {1.0, std::ldexp(1.0, 63)};
  for (int power = 0; power <= 19; ++power) boundaries.push_back(std::pow(10.0, power));
  for (int power = 0; power <= 63; ++power) boundaries.push_back(std::ldexp(1.0, power));
  for (const double boundary : boundaries)
  {
    double value = boundary;
    for (int step = 0; step < 300; ++step) value = std::nextafter(value, 0.0);
    for (int step = 0; step < 600; ++step, value = std::nextafter(value, HUGE_VAL))
      if (!TextsAroundReadAsStrtod(value, "near a boundary") || !TextsAroundReadAsStrtod(-value, "near a negative boundary"))
        return;
  }
}

TEST(StringToDoubleExactTest, IntegersShortFractionsAndTheBenchmarkNumbers)
{
  for (long integer = 1; integer < 200000; ++integer)
    if (!TextsAroundReadAsStrtod(static_cast<double>(integer), "integer") ||
        !TextsAroundReadAsStrtod(integer / 10.0, "tenths") || !TextsAroundReadAsStrtod(integer / 7.0, "sevenths"))
      return;
  // Texts with every count of digits up to 21, which the quick path takes up to 20.
  std::mt19937_64 random(5);
  for (int round = 0; round < 200000; ++round)
  {
    std::string text = std::to_string(1 + random() % 9);
    const int digits = static_cast<int>(random() % 21);
    const int point = static_cast<int>(random() % (digits + 1));
    for (int digit = 0; digit < digits; ++digit)
    {
      if (digit == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (!ReadsAsStrtod(text, "digit strings") || !ReadsAsStrtod("-" + text, "negative digit strings")) return;
  }
}
