// The environment-variable settings: each looks its variable up the first time its value is
// asked for and keeps that value for the rest of the process. KEXStatsTreeEnvOptions holds
// the library's four settings. A first use may come from any number of threads at once: one
// of them looks the variable up and the others wait for its value.
#ifndef KEXStatsTreeEnvVar_h
#define KEXStatsTreeEnvVar_h

#include "KEXStatsTreeExport.h"
#include "foundation/KEXUnicodeString.h"

#include <atomic>

class KEXSTATSTREE_EXPORT KEXStatsTreeEnvVarString
{
public:
  // Stores the variable's name; the environment is not read.
  KEXStatsTreeEnvVarString(const char* iName);
  ~KEXStatsTreeEnvVarString();

  KEXStatsTreeEnvVarString(const KEXStatsTreeEnvVarString&) = delete;
  KEXStatsTreeEnvVarString& operator=(const KEXStatsTreeEnvVarString&) = delete;

  // The variable's value, looked up on the first call (empty when it is not set); the same
  // object on every call. Text assigned through it stands as the value from then on; such an
  // assignment must not meet another thread's use of the same setting.
  KEXUnicodeString& GetStringValue();

protected:
  KEXUnicodeString _Name;
  KEXUnicodeString _Value;
  // 1 once _Value holds the looked-up value; set with release order, so a thread that reads 1
  // with acquire order sees that value.
  std::atomic<unsigned char> _ValueRead;
};

class KEXSTATSTREE_EXPORT KEXStatsTreeEnvVarInteger : public KEXStatsTreeEnvVarString
{
public:
  KEXStatsTreeEnvVarInteger(const char* iName);

  // The value read as a decimal integer, as atoi reads it (leading white space, a sign,
  // the digits up to the first other character; no number gives 0), computed on the first
  // call. A number outside the range of int gives the nearest of INT_MIN and INT_MAX. Once
  // computed, a call costs one flag test.
  int GetIntegerValue();

protected:
  int _IntegerValue;
  // 1 once _IntegerValue is computed, published as _ValueRead is.
  std::atomic<unsigned char> _IntegerComputed;
};

class KEXSTATSTREE_EXPORT KEXStatsTreeEnvVarBoolean : public KEXStatsTreeEnvVarInteger
{
public:
  KEXStatsTreeEnvVarBoolean(const char* iName);

  // 1 when GetIntegerValue() is not 0, negative values included.
  unsigned char On();
};

class KEXSTATSTREE_EXPORT KEXStatsTreeEnvOptions
{
public:
  // "KEXStatsTree_ExitOnFirstError": stop comparing a list of children at the first
  // mismatch.
  static KEXStatsTreeEnvVarBoolean _ExitOnFirstError;
  // "ZUL_PQS_IN": directory of baseline stats files when "KEXStatsTree_InputPath" is empty.
  static KEXStatsTreeEnvVarString _ZULPQSInputPath;
  // "KEXStatsTree_InputPath": directory of baseline stats files, first choice.
  static KEXStatsTreeEnvVarString _InputPath;
  // "ZUL_PQS_OUT": directory of output stats files.
  static KEXStatsTreeEnvVarString _OutputPath;
};

#endif
