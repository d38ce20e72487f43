// DoubleToString against printf's "%.20g" over millions of doubles: random bit patterns of
// every kind, the magnitudes from 1 to 2^63 that the short formatting path serves, exact
// halfway cases, neighbours of powers of ten and two, and the benchmark's own numbers.
#include "KEXStatsTreeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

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
