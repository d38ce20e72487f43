// The environment-variable settings: looked up on first use, kept for the process.
#include "KEXStatsTreeEnvVar.h"

#include "KEXSystem.h"

#include <climits>

namespace
{
bool IsAsciiSpace(char iChar)
{
  return iChar == ' ' || iChar == '\t' || iChar == '\n' || iChar == '\v' || iChar == '\f' || iChar == '\r';
}

// The number at the start of the text as atoi reads it, saturated to the range of int
// instead of overflowing.
int ParseLeadingInteger(const char* iText)
{
  while (IsAsciiSpace(*iText)) ++iText;
  const bool negative = *iText == '-';
  if (*iText == '-' || *iText == '+') ++iText;
  // Accumulate towards the negative side, whose range is the larger.
  long long value = 0;
  for (; *iText >= '0' && *iText <= '9'; ++iText)
  {
    value = value * 10 - (*iText - '0');
    if (value < static_cast<long long>(INT_MIN)) value = static_cast<long long>(INT_MIN) - 1;
  }
  if (negative) return value < INT_MIN ? INT_MIN : static_cast<int>(value);
  return -value > INT_MAX ? INT_MAX : static_cast<int>(-value);
}
} // namespace

KEXStatsTreeEnvVarString::KEXStatsTreeEnvVarString(const char* iName) : _Name(iName), _Value(), _ValueRead(0) {}

KEXStatsTreeEnvVarString::~KEXStatsTreeEnvVarString() = default;

KEXUnicodeString& KEXStatsTreeEnvVarString::GetStringValue()
{
  if (!_ValueRead)
  {
    _Value = KEXGetEnv(_Name.ConvertToChar());
    _ValueRead = 1;
  }
  return _Value;
}

KEXStatsTreeEnvVarInteger::KEXStatsTreeEnvVarInteger(const char* iName)
    : KEXStatsTreeEnvVarString(iName), _IntegerValue(0), _IntegerComputed(0)
{
}

int KEXStatsTreeEnvVarInteger::GetIntegerValue()
{
  if (!_IntegerComputed)
  {
    _IntegerValue = ParseLeadingInteger(GetStringValue().ConvertToChar());
    _IntegerComputed = 1;
  }
  return _IntegerValue;
}

KEXStatsTreeEnvVarBoolean::KEXStatsTreeEnvVarBoolean(const char* iName) : KEXStatsTreeEnvVarInteger(iName) {}

unsigned char KEXStatsTreeEnvVarBoolean::On() { return GetIntegerValue() != 0 ? 1 : 0; }
