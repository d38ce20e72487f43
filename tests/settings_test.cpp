// Tests of the environment-variable settings: how text, integers and switches are read, and
// that each variable is looked up once, on first use, and kept for the rest of the process.
// Every test that touches the environment runs in its own child process.
#include "KEXStatsTreeEnvVar.h"
#include "child_process.h"
#include "getenv_counter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// Neither name is among the library's variables below, so the lookups counted for them come from
// the settings that a test constructs itself.
const char* const kOwnVariable = "KEXSTATS_TEST_SETTING";
const char* const kOtherVariable = "KEXSTATS_TEST_OTHER_SETTING";

// In this order they feed _ExitOnFirstError, _ZULPQSInputPath, _InputPath and _OutputPath of
// KEXStatsTreeEnvOptions.
const char* const kLibraryVariables[] = {"KEXStatsTree_ExitOnFirstError", "ZUL_PQS_IN", "KEXStatsTree_InputPath",
                                         "ZUL_PQS_OUT"};

// Returns a std::string so that EXPECT_EQ compares characters, not addresses. The parameter is a
// non-const reference because that is what GetStringValue gives.
std::string Text(KEXUnicodeString& iValue) { return iValue.ConvertToChar(); }

// One row states both views of a value: on is 1 exactly when integer is not 0, so a negative
// number is on as well.
struct IntegerCase
{
  const char* description;
  const char* value; // null: not set
  int integer;
  unsigned char on;
};

// Reading goes white space, one optional sign, digits, stop. For " 2x" the space is skipped, 2 is
// taken and x ends the number; in "- 3" a space follows the sign, so there are no digits and the
// result is 0; "0x10" stops at x after the 0. Saturation matters to the switch: 4294967296 cut to
// 32 bits would be 0 and off, but held at INT_MAX it is on.
const IntegerCase kIntegerCases[] = {
    {"not set is 0 and off", nullptr, 0, 0},
    {"set to the empty text is 0 and off", "", 0, 0},
    {"1 is on", "1", 1, 1},
    {"a negative number is on", "-1", -1, 1},
    {"0 is off", "0", 0, 0},
    {"a word is off", "yes", 0, 0},
    {"true is a word too", "true", 0, 0},
    {"leading white space is skipped and the number ends at the first other character", " 2x", 2, 1},
    {"every kind of leading white space is skipped", "\t\n\v\f\r 12", 12, 1},
    {"an explicit plus sign", "+7", 7, 1},
    {"leading zeros", "007", 7, 1},
    {"a sign must touch its digits", "- 3", 0, 0},
    {"no hexadecimal form", "0x10", 0, 0},
    {"a fraction stops at the point", "3.9", 3, 1},
    {"minus zero is off", "-0", 0, 0},
    {"the largest int", "2147483647", INT_MAX, 1},
    {"the smallest int", "-2147483648", INT_MIN, 1},
    {"one above the range saturates", "2147483648", INT_MAX, 1},
    {"one below the range saturates", "-2147483649", INT_MIN, 1},
    {"2 to the 32 saturates and is on, not wrapped to 0", "4294967296", INT_MAX, 1},
    {"far below the range saturates", "-99999999999", INT_MIN, 1},
    {"more digits than any integer type holds", "123456789012345678901234567890", INT_MAX, 1},
    {"digits after a saturated number are still consumed", "99999999999999999999x5", INT_MAX, 1},
};

// Own settings read the rows; each row gets fresh objects, so one process serves them all.
TEST(EnvVarIntegerTest, OwnSettingsReadTheLeadingNumber)
{
  RunInChildProcess(
      []
      {
        for (const IntegerCase& row : kIntegerCases)
        {
          SCOPED_TRACE(row.description);
          SetOrUnsetEnv(kOwnVariable, row.value);
          // The setting must be new for each row, since one that has been read keeps its first
          // value and would answer with an earlier row's number.
          KEXStatsTreeEnvVarInteger integer(kOwnVariable);
          EXPECT_EQ(row.integer, integer.GetIntegerValue());
          KEXStatsTreeEnvVarBoolean boolean(kOwnVariable);
          // On is asked first, of an object that has read nothing yet, so it must itself cause the
          // lookup and the conversion. The integer asked for afterwards has to agree with it.
          EXPECT_EQ(row.on, boolean.On());
          EXPECT_EQ(row.integer, boolean.GetIntegerValue());
        }
      });
}

// The library's own switch can be read only once per process: one child per row.
TEST(EnvVarIntegerTest, ExitOnFirstErrorReadsTheLeadingNumber)
{
  for (const IntegerCase& row : kIntegerCases)
  {
    SCOPED_TRACE(row.description);
    RunInChildProcess(
        [&row]
        {
          SetOrUnsetEnv("KEXStatsTree_ExitOnFirstError", row.value);
          // This object is shared by the whole process and its first read settles the value, so a
          // second row in the same child would see the first row's result.
          EXPECT_EQ(row.on, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
          EXPECT_EQ(row.integer, KEXStatsTreeEnvOptions::_ExitOnFirstError.GetIntegerValue());
        });
  }
}

TEST(EnvVarStringTest, TextIsKeptAsSet)
{
  struct Case
  {
    const char* description;
    const char* value;
    const char* expected;
  };
  // The UTF-8 text is split into pieces because a hexadecimal escape takes in as many hexadecimal
  // digits as follow it: without the split, the e after \xA9 would become part of the escape.
  const Case cases[] = {
      {"not set reads as empty", nullptr, ""},
      {"set to the empty text", "", ""},
      {"plain text", "/data/in", "/data/in"},
      {"spaces are kept", "  spaced value  ", "  spaced value  "},
      {"UTF-8 text",
       "/donn\xC3\xA9"
       "es/\xC3\xBC",
       "/donn\xC3\xA9"
       "es/\xC3\xBC"},
  };
  RunInChildProcess(
      [&cases]
      {
        for (const Case& row : cases)
        {
          SCOPED_TRACE(row.description);
          SetOrUnsetEnv(kOwnVariable, row.value);
          KEXStatsTreeEnvVarString setting(kOwnVariable);
          EXPECT_EQ(row.expected, Text(setting.GetStringValue()));
          // Unset and set to the empty text look the same to a caller: both give length 0. The
          // length is compared with 0 alone, so the row with bytes above 127 does not depend on
          // how characters are counted.
          EXPECT_EQ(row.expected[0] == '\0', setting.GetStringValue().GetLengthInChar() == 0);
        }
      });
}

TEST(EnvVarLifecycleTest, NothingIsLookedUpBeforeFirstUse)
{
  RunInChildProcess(
      []
      {
        // The library was loaded by this program long before: loading looked up nothing.
        for (const char* name : kLibraryVariables) EXPECT_EQ(0, GetenvCallCount(name)) << name;

        {
          // The inner scope destroys the setting before the count is taken again, so the second
          // check covers the destructor too.
          KEXStatsTreeEnvVarBoolean setting(kOwnVariable);
          EXPECT_EQ(0, GetenvCallCount(kOwnVariable)) << "construction looks nothing up";
        }
        EXPECT_EQ(0, GetenvCallCount(kOwnVariable)) << "destruction looks nothing up";
      });
}

TEST(EnvVarLifecycleTest, LibrarySettingsSeeVariablesSetAfterLoad)
{
  RunInChildProcess(
      []
      {
        ::setenv("KEXStatsTree_ExitOnFirstError", "3", 1);
        ::setenv("ZUL_PQS_IN", "/zul/in", 1);
        ::setenv("KEXStatsTree_InputPath", "/kex/in", 1);
        ::setenv("ZUL_PQS_OUT", "/zul/out", 1);
        EXPECT_EQ(1, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
        EXPECT_EQ(3, KEXStatsTreeEnvOptions::_ExitOnFirstError.GetIntegerValue());
        EXPECT_EQ("/zul/in", Text(KEXStatsTreeEnvOptions::_ZULPQSInputPath.GetStringValue()));
        EXPECT_EQ("/kex/in", Text(KEXStatsTreeEnvOptions::_InputPath.GetStringValue()));
        EXPECT_EQ("/zul/out", Text(KEXStatsTreeEnvOptions::_OutputPath.GetStringValue()));
        // The switch has been read twice by now, through On and GetIntegerValue, and the three
        // paths once; the count is 1 for each variable either way.
        for (const char* name : kLibraryVariables) EXPECT_EQ(1, GetenvCallCount(name)) << name;
      });
}

TEST(EnvVarLifecycleTest, LibrarySettingsIgnoreChangesAfterFirstUse)
{
  RunInChildProcess(
      []
      {
        ::setenv("KEXStatsTree_ExitOnFirstError", "1", 1);
        ::setenv("ZUL_PQS_OUT", "/first", 1);
        // This first read fixes the value. The change to 0 and the removal further down must both
        // stay invisible, for the switch as for the path.
        EXPECT_EQ(1, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
        EXPECT_EQ("/first", Text(KEXStatsTreeEnvOptions::_OutputPath.GetStringValue()));

        ::setenv("KEXStatsTree_ExitOnFirstError", "0", 1);
        ::setenv("ZUL_PQS_OUT", "/second", 1);
        EXPECT_EQ(1, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
        EXPECT_EQ(1, KEXStatsTreeEnvOptions::_ExitOnFirstError.GetIntegerValue());
        EXPECT_EQ("/first", Text(KEXStatsTreeEnvOptions::_OutputPath.GetStringValue()));

        ::unsetenv("KEXStatsTree_ExitOnFirstError");
        ::unsetenv("ZUL_PQS_OUT");
        EXPECT_EQ(1, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
        EXPECT_EQ("/first", Text(KEXStatsTreeEnvOptions::_OutputPath.GetStringValue()));

        // By now the switch has been read four times and the path three times, with the
        // environment changed twice in between, yet each variable was looked up once.
        EXPECT_EQ(1, GetenvCallCount("KEXStatsTree_ExitOnFirstError"));
        EXPECT_EQ(1, GetenvCallCount("ZUL_PQS_OUT"));
      });
}

TEST(EnvVarLifecycleTest, UnsetAtFirstUseStaysEmptyAndIsTheSameObject)
{
  RunInChildProcess(
      []
      {
        ::unsetenv("KEXStatsTree_InputPath");
        ::unsetenv("KEXStatsTree_ExitOnFirstError");
        // An empty result must count as already read. A setting that took empty text to mean "not
        // looked up yet" would pick up /late in the loop below.
        KEXUnicodeString& first = KEXStatsTreeEnvOptions::_InputPath.GetStringValue();
        EXPECT_EQ(0, first.GetLengthInChar());
        EXPECT_EQ(0, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());

        ::setenv("KEXStatsTree_InputPath", "/late", 1);
        ::setenv("KEXStatsTree_ExitOnFirstError", "1", 1);
        for (int call = 0; call < 3; ++call)
        {
          KEXUnicodeString& again = KEXStatsTreeEnvOptions::_InputPath.GetStringValue();
          // Callers may hold on to the reference, so later calls must give the same object and not
          // a fresh copy.
          EXPECT_EQ(&first, &again);
          EXPECT_EQ(0, again.GetLengthInChar());
          EXPECT_EQ(0, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
        }
        EXPECT_EQ(1, GetenvCallCount("KEXStatsTree_InputPath"));
        EXPECT_EQ(1, GetenvCallCount("KEXStatsTree_ExitOnFirstError"));
      });
}

TEST(EnvVarLifecycleTest, LibrarySettingsKeepSeparateCaches)
{
  RunInChildProcess(
      []
      {
        ::setenv("KEXStatsTree_InputPath", "/kex/one", 1);
        ::setenv("ZUL_PQS_IN", "/zul/one", 1);
        EXPECT_EQ("/kex/one", Text(KEXStatsTreeEnvOptions::_InputPath.GetStringValue()));
        // The count is taken before _ZULPQSInputPath is first read, as that read would raise it to
        // 1.
        EXPECT_EQ(0, GetenvCallCount("ZUL_PQS_IN")) << "reading one setting looked up another";

        ::setenv("KEXStatsTree_InputPath", "/kex/two", 1);
        ::setenv("ZUL_PQS_IN", "/zul/two", 1);
        // The two settings now show different moments: this one is first read after the change and
        // sees /zul/two, while _InputPath was read before it and stays at /kex/one.
        EXPECT_EQ("/zul/two", Text(KEXStatsTreeEnvOptions::_ZULPQSInputPath.GetStringValue()));
        EXPECT_EQ("/kex/one", Text(KEXStatsTreeEnvOptions::_InputPath.GetStringValue()));
        // Separate objects are needed because callers can assign through the reference; with a
        // shared one, setting one path would change the other.
        EXPECT_NE(&KEXStatsTreeEnvOptions::_InputPath.GetStringValue(),
                  &KEXStatsTreeEnvOptions::_ZULPQSInputPath.GetStringValue());
      });
}

TEST(EnvVarLifecycleTest, OwnSettingsOfOneVariableEachLookItUpOnce)
{
  RunInChildProcess(
      []
      {
        ::setenv(kOwnVariable, "x", 1);
        ::setenv(kOtherVariable, "other", 1);
        // The cache belongs to the object, not to the variable. early reads x, the variable
        // becomes y, and late, read for the first time then, gets y while early still gives x: two
        // objects, two lookups.
        KEXStatsTreeEnvVarString early(kOwnVariable);
        KEXStatsTreeEnvVarString late(kOwnVariable);
        KEXStatsTreeEnvVarString other(kOtherVariable);
        EXPECT_EQ("x", Text(early.GetStringValue()));
        ::setenv(kOwnVariable, "y", 1);
        EXPECT_EQ("y", Text(late.GetStringValue()));
        EXPECT_EQ("x", Text(early.GetStringValue()));
        EXPECT_EQ(2, GetenvCallCount(kOwnVariable));
        // other exists but has not been read, so its count is still 0; the line below makes its
        // first lookup.
        EXPECT_EQ(0, GetenvCallCount(kOtherVariable));
        EXPECT_EQ("other", Text(other.GetStringValue()));
      });
}

TEST(EnvVarLifecycleTest, IntegerIsComputedOnceFromTheTextAlreadyRead)
{
  RunInChildProcess(
      []
      {
        ::setenv(kOwnVariable, "3", 1);
        KEXStatsTreeEnvVarBoolean setting(kOwnVariable);
        EXPECT_EQ("3", Text(setting.GetStringValue()));
        ::setenv(kOwnVariable, "4", 1);
        // The text "3" was cached by the read above, so the number is 3 although the variable now
        // holds 4. A second lookup would also break the count of 1 at the end.
        EXPECT_EQ(3, setting.GetIntegerValue()) << "the integer comes from the text looked up before";
        ::setenv(kOwnVariable, "0", 1);
        for (int call = 0; call < 3; ++call)
        {
          EXPECT_EQ(3, setting.GetIntegerValue());
          EXPECT_EQ(1, setting.On());
        }
        EXPECT_EQ(1, GetenvCallCount(kOwnVariable));
      });
}

TEST(EnvVarLifecycleTest, AssignmentThroughTheReferenceStands)
{
  RunInChildProcess(
      []
      {
        ::setenv("ZUL_PQS_OUT", "/from/env", 1);
        // GetStringValue does its one lookup first and the assignment then replaces the cached
        // text, so later calls return /assigned and do not go back to the environment.
        KEXStatsTreeEnvOptions::_OutputPath.GetStringValue() = "/assigned";
        ::setenv("ZUL_PQS_OUT", "/changed", 1);
        EXPECT_EQ("/assigned", Text(KEXStatsTreeEnvOptions::_OutputPath.GetStringValue()));
        EXPECT_EQ(1, GetenvCallCount("ZUL_PQS_OUT"));

        // Text assigned before the first integer read is what the integer is computed from.
        ::unsetenv("KEXStatsTree_ExitOnFirstError");
        KEXStatsTreeEnvOptions::_ExitOnFirstError.GetStringValue() = "5";
        EXPECT_EQ(1, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
        EXPECT_EQ(5, KEXStatsTreeEnvOptions::_ExitOnFirstError.GetIntegerValue());
        // Once computed, the integer is not recomputed from newly assigned text.
        KEXStatsTreeEnvOptions::_ExitOnFirstError.GetStringValue() = "0";
        EXPECT_EQ(5, KEXStatsTreeEnvOptions::_ExitOnFirstError.GetIntegerValue());
        EXPECT_EQ(1, KEXStatsTreeEnvOptions::_ExitOnFirstError.On());
        // Text and integer are cached apart: after this assignment the text reads "0" while the
        // number stays 5 and the switch stays on.
        EXPECT_EQ("0", Text(KEXStatsTreeEnvOptions::_ExitOnFirstError.GetStringValue()));
      });
}
} // namespace
