// The environment-variable settings: looked up on first use, kept for the process, safe to
// use first from several threads at once.
#include "KEXStatsTreeEnvVar.h"

#include "KEXStatsTreeForkLock.h"
#include "KEXSystem.h"

#include <climits>
#include <mutex>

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

// Held by the thread that makes a first use of any setting, so that the others wait for its
// value instead of writing the same cache. First uses are a handful per process, so one lock
// serves every setting. Constant-initialised and trivially destroyed: it adds no work at load
// or unload.
std::mutex gFirstUseLock;
static_assert(sizeof(std::atomic<unsigned char>) == 1 && std::atomic<unsigned char>::is_always_lock_free,
              "the flags stay one-byte flags");

// Takes gFirstUseLock for a first use; a fork waits for the first use under way.
std::unique_lock<std::mutex> LockFirstUse() { return KEXStatsTreeForkLock::Take<gFirstUseLock>(); }

// The lookup itself; the caller holds gFirstUseLock.
void LookUpLocked(const KEXUnicodeString& iName, KEXUnicodeString& oValue, std::atomic<unsigned char>& ioRead)
{
  if (ioRead.load(std::memory_order_relaxed)) return;
  oValue = KEXGetEnv(iName.ConvertToChar());
  ioRead.store(1, std::memory_order_release);
}
} // namespace

KEXStatsTreeEnvVarString::KEXStatsTreeEnvVarString(const char* iName) : _Name(iName), _Value(), _ValueRead(0) {}

KEXStatsTreeEnvVarString::~KEXStatsTreeEnvVarString() = default;

KEXUnicodeString& KEXStatsTreeEnvVarString::GetStringValue()
{
  if (!_ValueRead.load(std::memory_order_acquire))
  {
    const std::unique_lock<std::mutex> lock = LockFirstUse();
    LookUpLocked(_Name, _Value, _ValueRead);
  }
  return _Value;
}

KEXStatsTreeEnvVarInteger::KEXStatsTreeEnvVarInteger(const char* iName)
    : KEXStatsTreeEnvVarString(iName), _IntegerValue(0), _IntegerComputed(0)
{
}

int KEXStatsTreeEnvVarInteger::GetIntegerValue()
{
  if (!_IntegerComputed.load(std::memory_order_acquire))
  {
    const std::unique_lock<std::mutex> lock = LockFirstUse();
    if (!_IntegerComputed.load(std::memory_order_relaxed))
    {
      LookUpLocked(_Name, _Value, _ValueRead);
      _IntegerValue = ParseLeadingInteger(_Value.ConvertToChar());
      _IntegerComputed.store(1, std::memory_order_release);
    }
  }
  return _IntegerValue;
}

KEXStatsTreeEnvVarBoolean::KEXStatsTreeEnvVarBoolean(const char* iName) : KEXStatsTreeEnvVarInteger(iName) {}

unsigned char KEXStatsTreeEnvVarBoolean::On() { return GetIntegerValue() != 0 ? 1 : 0; }
