// The settings of a baseline check that may change while a test program runs: the update mode
// and whether the program runs in CI, looked up afresh at every check.
#ifndef KEXSTATS_TESTING_CHECK_SETTINGS_H
#define KEXSTATS_TESTING_CHECK_SETTINGS_H

#include <string>

namespace kexstats
{
namespace check
{
extern const char* const kUpdateVariable; // "KEXSTATS_UPDATE_BASELINES"
extern const char* const kCIVariable;     // "CI"

enum class UpdateMode
{
  None,    // nothing is written
  Missing, // baselines that do not exist are written
  All      // missing baselines and every baseline that fails the check are written
};

struct UpdateSettings
{
  UpdateMode mode = UpdateMode::None;
  // Why no update may happen, or what is wrong with the settings, and what to do about it;
  // empty when all is well. Set when the update variable holds an unknown value, or asks for
  // updates while CI is set to a true value; mode is then None.
  std::string refusal;
  std::string advice;
};

// Reads both variables now.
UpdateSettings ReadUpdateSettings();

// The setting's name as the variable spells it: "none", "missing" or "all".
const char* UpdateModeName(UpdateMode iMode);
} // namespace check
} // namespace kexstats

#endif
