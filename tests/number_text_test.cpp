// Tests of the number text of double items and of the trimming of type names:
// DoubleToString, StringToDouble and TrimString.
#include "KEXStatsTreeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace
{
// Checks the conversion of doubles to text and back, and the trimming of white space, against
// fixed texts and against printf and strtod. A double goes through DoubleToString, the text
// through StringToDouble, and the result is compared by its 64-bit pattern, so that a lost sign of
// zero or a last-bit error shows. ExpectRoundTrip carries that path for the tables and the random
// values, while SameDouble handles results that may be not-a-number. The generators have fixed
// seeds, so a failure comes back with the same values on the next run. The comparisons with strtod
// need the C locale, where the decimal separator is a point.
std::uint64_t Bits(double iValue)
{
  std::uint64_t bits = 0;
  std::memcpy(&bits, &iValue, sizeof bits);
  return bits;
}

// Inverse of Bits. Copying the bytes avoids reading an integer through a double pointer, which the
// language leaves undefined. Any pattern is accepted, infinities and not-a-numbers included, so
// callers that need finite values must filter the result.
double FromBits(std::uint64_t iBits)
{
  double value = 0.0;
  std::memcpy(&value, &iBits, sizeof value);
  return value;
}

// Failure text for one double: "%a" writes the value in hexadecimal without decimal rounding, and
// the bit pattern tells apart not-a-numbers that print alike. The cast is needed because "%llx"
// expects unsigned long long, which std::uint64_t need not be.
std::string Hex(double iValue)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a (bits %016llx)", iValue, static_cast<unsigned long long>(Bits(iValue)));
  return buffer;
}

// Same value, sign included; not-a-number matches not-a-number of the same sign.
::testing::AssertionResult SameDouble(double iExpected, double iActual)
{
  // Not-a-number is unequal even to itself, so that case compares only the signs and lets payloads
  // differ. Everything else compares bits, because == would accept 0.0 for -0.0. When just one
  // side is not-a-number, the bit patterns differ and the check fails.
  const bool same = (std::isnan(iExpected) && std::isnan(iActual))
                        ? std::signbit(iExpected) == std::signbit(iActual)
                        : Bits(iExpected) == Bits(iActual);
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << Hex(iExpected) << ", got " << Hex(iActual);
}

// TrimString works in place, so the text is first copied into a KEXString. The return value is a
// second copy, made before that local object is destroyed.
std::string Trimmed(const std::string& iText)
{
  KEXString text(iText.c_str());
  KEXStatsTreeUtils::TrimString(text);
  return static_cast<const char*>(text);
}

// Each value is checked twice: the literal pins the exact text, and the snprintf reference shows
// that the literal itself is what "%.20g" gives on this platform.
TEST(DoubleToStringTest, WritesThePercent20gText)
{
  struct Case
  {
    const char* description;
    double value;
    const char* text;
  };
  // With 20 significant digits, "%g" uses fixed notation for decimal exponents from -4 to 19 and
  // scientific notation outside that range. The rows sit on both sides of each limit: 0.0001 and
  // 1e19 stay fixed, 0.00001 and 1e20 do not. Trailing zeros are dropped, which is why 100 is not
  // padded to 20 digits.
  const Case cases[] = {
      {"one", 1.0, "1"},
      {"zero", 0.0, "0"},
      {"negative zero", -0.0, "-0"},
      {"2.5", 2.5, "2.5"},
      {"100", 100.0, "100"},
      {"0.1 with its representation error", 0.1, "0.10000000000000000555"},
      {"one third", 1.0 / 3.0, "0.33333333333333331483"},
      {"0.0001, still fixed notation", 0.0001, "0.00010000000000000000479"},
      {"0.00001, exponent below -4", 0.00001, "1.0000000000000000818e-05"},
      {"1e20, exponent 20", 1e20, "1e+20"},
      {"1e19, exponent 19, fixed", 1e19, "10000000000000000000"},
      {"largest finite", std::numeric_limits<double>::max(), "1.7976931348623157081e+308"},
      {"negative value", -2.5, "-2.5"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.9406564584124654418e-324"},
      {"smallest normal", std::numeric_limits<double>::min(), "2.2250738585072013831e-308"},
      {"trailing zeros of the 20 digits removed", -1e-100, "-1.00000000000000002e-100"},
  };
  for (const Case& c : cases)
  {
    char reference[128];
    std::snprintf(reference, sizeof reference, "%.20g", c.value);
    EXPECT_STREQ(c.text, KEXStatsTreeUtils::DoubleToString(c.value)) << c.description;
    EXPECT_STREQ(reference, KEXStatsTreeUtils::DoubleToString(c.value)) << c.description << ": printf differs";
  }
}

// The longest form is a sign, one digit, the point, 19 more digits and a five-character exponent
// such as "e-300": 1 + 1 + 1 + 19 + 5 = 27. Fixed notation stays below it: -0.00012345678901234567
// takes a sign, "0.", three zeros and 20 digits, which is 26.
TEST(DoubleToStringTest, NeverLongerThan27Characters)
{
  const double values[] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::denorm_min(),
                           -1.2345678901234567e-300, -0.00012345678901234567};
  for (const double value : values) EXPECT_LE(KEXStatsTreeUtils::DoubleToString(value).GetLengthInChar(), 27);
  // Shows that the limit is reached, so a buffer sized for fewer characters plus the terminator
  // would cut this text.
  EXPECT_EQ(27, KEXStatsTreeUtils::DoubleToString(-1.2345678901234567e-300).GetLengthInChar());
}

// Seventeen significant digits are enough to identify a double, so 20 digits must lead back to the
// same bits if both directions round correctly. ASSERT_EQ leaves only this helper on a mismatch;
// the caller's loop goes on with its next value.
void ExpectRoundTrip(double iValue)
{
  const KEXString text = KEXStatsTreeUtils::DoubleToString(iValue);
  const double back = KEXStatsTreeUtils::StringToDouble(text);
  ASSERT_EQ(Bits(iValue), Bits(back)) << Hex(iValue) << " written as " << text << " read back as " << Hex(back);
}

TEST(NumberTextTest, SpecialFiniteValuesRoundTripBitForBit)
{
  using Limits = std::numeric_limits<double>;
  // The neighbours of Limits::min() straddle the border between subnormal and normal numbers,
  // where the spacing rules change. Some literals are rounded before the test sees them:
  // 9007199254740993 is 2^53 + 1, which no double holds, so the value tested is 9007199254740992.
  const double values[] = {0.0,
                           -0.0,
                           Limits::denorm_min(),
                           -Limits::denorm_min(),
                           2 * Limits::denorm_min(),
                           Limits::min(),
                           -Limits::min(),
                           std::nextafter(Limits::min(), 0.0),
                           std::nextafter(Limits::min(), 1.0),
                           Limits::max(),
                           -Limits::max(),
                           std::nextafter(Limits::max(), 0.0),
                           Limits::epsilon(),
                           1.0,
                           std::nextafter(1.0, 2.0),
                           std::nextafter(1.0, 0.0),
                           0.1,
                           1e23,
                           9007199254740993.0,
                           5e-324,
                           1e-5,
                           123456789012345678901234567890.0};
  for (const double value : values) ExpectRoundTrip(value);
}

TEST(NumberTextTest, RandomFiniteValuesRoundTripBitForBit)
{
  std::mt19937_64 generator(20261222);
  int checked = 0;
  for (int index = 0; index < 300000; ++index)
  {
    const double value = FromBits(generator());
    // An exponent field of all ones means infinity or not-a-number, about one pattern in 2048.
    // These are skipped because a not-a-number need not keep its payload bits in the text.
    if (!std::isfinite(value)) continue;
    ExpectRoundTrip(value);
    ++checked;
  }
  // About 146 of the 300000 patterns should be skipped, far fewer than the 10000 this limit
  // allows. Without the check, a filter that dropped nearly everything would still let the test
  // pass.
  EXPECT_GT(checked, 290000);
}

// Uniform random patterns have a zero exponent field only about once in 2048, so subnormals get
// their own test. They carry fewer significant bits the smaller they are.
TEST(NumberTextTest, RandomSubnormalsRoundTripBitForBit)
{
  std::mt19937_64 generator(324);
  for (int index = 0; index < 20000; ++index)
  {
    // Keeping just the low 52 bits leaves the exponent field zero, which makes the value
    // subnormal, or zero when the mantissa is zero too.
    const std::uint64_t mantissa = generator() & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t sign = (generator() & 1) << 63;
    const double value = FromBits(sign | mantissa);
    // Guards the construction above: a wrong mask or shift would otherwise quietly test normal
    // numbers. Zero is allowed since the mantissa may come out as 0.
    ASSERT_TRUE(value == 0.0 || std::fpclassify(value) == FP_SUBNORMAL);
    ExpectRoundTrip(value);
  }
}

TEST(NumberTextTest, InfinityAndNotANumberReadBackAsSuch)
{
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(SameDouble(infinity, KEXStatsTreeUtils::StringToDouble(KEXStatsTreeUtils::DoubleToString(infinity))));
  EXPECT_TRUE(SameDouble(-infinity, KEXStatsTreeUtils::StringToDouble(KEXStatsTreeUtils::DoubleToString(-infinity))));
  EXPECT_TRUE(SameDouble(nan, KEXStatsTreeUtils::StringToDouble(KEXStatsTreeUtils::DoubleToString(nan))));
  EXPECT_TRUE(SameDouble(-nan, KEXStatsTreeUtils::StringToDouble(KEXStatsTreeUtils::DoubleToString(-nan))));
}

TEST(StringToDoubleTest, ReadsTheLeadingNumber)
{
  struct Case
  {
    const char* description;
    const char* text;
    double value;
  };
  // Text without a leading number gives 0.0, and a number too large for a double gives infinity
  // with its sign. Reading stops at the first character that cannot continue the number:
  // "+7.25e2xyz" gives 7.25 * 100 = 725.
  const Case cases[] = {
      {"surrounded by spaces, tab and line feed", "  2.5\t\n", 2.5},
      {"trailing letters", "12abc", 12.0},
      {"no number", "abc", 0.0},
      {"empty", "", 0.0},
      {"only white space", " \t\n", 0.0},
      {"overflow", "1e999", std::numeric_limits<double>::infinity()},
      {"negative overflow", "-1e999", -std::numeric_limits<double>::infinity()},
      {"negative zero", "-0", -0.0},
      {"plus sign, exponent, letters", "+7.25e2xyz", 725.0},
      {"leading line feed and tabs", "\n\t\t3", 3.0},
  };
  for (const Case& c : cases)
  {
    const KEXString text(c.text);
    EXPECT_TRUE(SameDouble(c.value, KEXStatsTreeUtils::StringToDouble(text))) << c.description;
    EXPECT_EQ(1, text == c.text) << c.description << ": the argument must not change";
  }
}

// The conversion must agree with strtod in the C locale (this program keeps the C locale)
// for every form strtod accepts, and on what it makes of the text after the number.
TEST(StringToDoubleTest, AgreesWithStrtodOnTrickyForms)
{
  struct Case
  {
    const char* description;
    const char* text;
  };
  // No expected values are listed, because strtod supplies them at run time. Several rows stop in
  // the middle of a possible form: "1e+" reads as 1 and "0x" as 0. The text "2.4e-324" lies below
  // half of the smallest subnormal, about 2.47e-324, and so rounds to zero.
  const Case cases[] = {
      {"leading carriage return", "\r2.5"},
      {"leading vertical tab", "\v2.5"},
      {"leading form feed", "\f2.5"},
      {"mixed leading white space", " \r\n\v\f\t-4"},
      {"carriage return after a line feed", "\n\r7"},
      {"plus sign", "+3.5"},
      {"plus sign alone", "+"},
      {"minus sign alone", "-"},
      {"two signs", "-+5"},
      {"hexadecimal", "0x1p-3"},
      {"negative hexadecimal, capitals", "-0X1P3"},
      {"positive hexadecimal", "+0x10"},
      {"hexadecimal fraction", "0x1.8p1"},
      {"hexadecimal prefix without digits", "0x"},
      {"hexadecimal with garbage", "0x1fzz"},
      {"infinity, short", "inf"},
      {"infinity, long, negative", "-Infinity"},
      {"infinity, capitals", "INF"},
      {"infinity, cut short", "infin"},
      {"plus infinity", "+inf"},
      {"not-a-number", "nan"},
      {"negative not-a-number", "-nan"},
      {"not-a-number with payload", "nan(123)"},
      {"not-a-number with open parenthesis", "nan(12"},
      {"overflow", "1e999"},
      {"underflow", "1e-400"},
      {"negative underflow", "-1e-400"},
      {"smallest subnormal", "4.9e-324"},
      {"just below half the smallest subnormal", "2.4e-324"},
      {"exponent without digits", "1e"},
      {"exponent sign without digits", "1e+"},
      {"leading point", ".5"},
      {"trailing point", "5."},
      {"point alone", "."},
      {"trailing garbage", "3.25kg"},
      {"comma is not a decimal separator", "2,5"},
      {"inner space", "1 2"},
      {"many digits", "3.14159265358979323846264338327950288419716939937510"},
      {"long zero prefix", "0.000000000000000000000000000000000000000000000000001e51"},
      {"halfway between two doubles", "9007199254740993"},
      {"capital exponent", "1E5"},
      {"leading zeros", "007"},
      {"huge digit string", "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792"},
  };
  for (const Case& c : cases)
  {
    const double expected = std::strtod(c.text, nullptr);
    // SameDouble is needed here, since EXPECT_EQ would reject equal not-a-numbers and accept a
    // zero of the wrong sign.
    EXPECT_TRUE(SameDouble(expected, KEXStatsTreeUtils::StringToDouble(c.text)))
        << c.description << ": '" << c.text << "'";
  }
}

// strtod keeps the payload of "nan(123)"; a value read from a stats file should be what
// strtod gives for the text.
TEST(StringToDoubleTest, NotANumberPayloadIsStrtods)
{
  // Compares all bits, which SameDouble does not do for not-a-numbers, so a lost payload fails
  // here although the table above would accept it.
  const double expected = std::strtod("nan(123)", nullptr);
  EXPECT_EQ(Bits(expected), Bits(KEXStatsTreeUtils::StringToDouble("nan(123)")))
      << "expected " << Hex(expected) << ", got " << Hex(KEXStatsTreeUtils::StringToDouble("nan(123)"));
}

TEST(StringToDoubleTest, TextAfterANulIsIgnored)
{
  // The NUL is appended as a single character because a C string would end there. If the
  // conversion skipped it and read on, the result would be 1.57.
  KEXString text("1.5");
  text += KEXChar('\0');
  text += KEXChar('7');
  EXPECT_EQ(1.5, KEXStatsTreeUtils::StringToDouble(text));
}

TEST(TrimStringTest, RemovesSpacesTabsAndLineFeedsAtTheEnds)
{
  struct Case
  {
    const char* description;
    const char* text;
    const char* trimmed;
  };
  // Only space, tab and line feed are trimmed. Carriage return, vertical tab and form feed stay
  // and end the run, so "\n\r\ns" loses its first line feed but keeps the one after the carriage
  // return. StringToDouble differs here: it skips those characters before a number.
  const Case cases[] = {
      {"indentation before a type name", "\n\t\ts", "s"},
      {"mixed run that needs more than one pass", " \t \n\tPickedObject", "PickedObject"},
      {"trailing mixed run", "d\t \n ", "d"},
      {"runs at both ends", "\n \tab\t\n ", "ab"},
      {"only white space", " \t\n \n\t", ""},
      {"empty", "", ""},
      {"inner space stays", "a b", "a b"},
      {"carriage return ends the run", "\r\ns", "\r\ns"},
      {"carriage return after the run", "\n\r\ns", "\r\ns"},
      {"vertical tab and form feed stay", "\v\fs\f\v", "\v\fs\f\v"},
      {"already trimmed", "PickedObject", "PickedObject"},
  };
  // The expected text is wrapped in std::string so that contents are compared, not pointers.
  for (const Case& c : cases) EXPECT_EQ(std::string(c.trimmed), Trimmed(c.text)) << c.description;
}

TEST(TrimStringTest, SecondCallChangesNothing)
{
  const char* texts[] = {" \t \n\tPickedObject\n", "\r\ns", "a b", ""};
  for (const char* text : texts)
  {
    // A trimmer that removed one kind of character per pass could leave work for the second call,
    // which this comparison would reveal.
    const std::string once = Trimmed(text);
    EXPECT_EQ(once, Trimmed(once)) << "'" << text << "'";
  }
}
} // namespace
