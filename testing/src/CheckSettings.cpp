// The update mode and the CI switch of the baseline check, read through the foundation layer's
// environment lookup at every check, so a test may change them between checks.
#include "CheckSettings.h"

#include "KEXSystem.h"

#include <algorithm>
#include <cctype>

namespace kexstats
{
namespace check
{
const char* const kUpdateVariable = "KEXSTATS_UPDATE_BASELINES";
const char* const kCIVariable = "CI";

namespace
{
std::string Lowered(std::string iText)
{
  std::transform(iText.begin(), iText.end(), iText.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return iText;
}

// CI services set "true", "1" or a name; a job switches it off with one of the false words.
bool RunsInCI(std::string& oValue)
{
  const char* value = KEXGetEnv(kCIVariable);
  oValue = value ? value : "";
  const std::string word = Lowered(oValue);
  return !(word.empty() || word == "0" || word == "false" || word == "no" || word == "off");
}
} // namespace

const char* UpdateModeName(UpdateMode iMode)
{
  switch (iMode)
  {
  case UpdateMode::Missing:
    return "missing";
  case UpdateMode::All:
    return "all";
  case UpdateMode::None:
    break;
  }
  return "none";
}

UpdateSettings ReadUpdateSettings()
{
  UpdateSettings settings;
  const char* value = KEXGetEnv(kUpdateVariable);
  const std::string asked = value ? value : "";
  UpdateMode mode = UpdateMode::None;
  if (asked == "missing")
    mode = UpdateMode::Missing;
  else if (asked == "all")
    mode = UpdateMode::All;
  else if (!asked.empty() && asked != "none")
  {
    settings.refusal = std::string(kUpdateVariable) + "='" + asked + "' is not an update mode";
    settings.advice = "Set it to none, missing or all.";
    return settings;
  }
  std::string ci;
  if (mode != UpdateMode::None && RunsInCI(ci))
  {
    settings.refusal = std::string(kUpdateVariable) + "=" + asked + " is refused because " + kCIVariable + "=" + ci +
                       ": baselines are never written in CI";
    settings.advice = std::string("Accept new baselines outside CI and commit them, or unset ") + kUpdateVariable +
                      " in the CI job.";
    return settings;
  }
  settings.mode = mode;
  return settings;
}
} // namespace check
} // namespace kexstats
