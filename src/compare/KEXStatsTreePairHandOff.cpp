// The per-thread registration of the pair that a children loop of the comparison is asking.
#include "KEXStatsTreePairHandOff.h"

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataTree.h"

#include <typeinfo>

namespace
{
struct Registration
{
  const KEXStatsTreeDataItem* current = nullptr;
  const KEXStatsTreeDataItem* baseline = nullptr;
  bool handedBack = false;
};

thread_local Registration tRegistered;

// Registers a pair for its lifetime and restores the enclosing registration after.
class RegistrationScope
{
public:
  RegistrationScope(const KEXStatsTreeDataItem& iCurrent, const KEXStatsTreeDataItem& iBaseline)
      : mEnclosing(tRegistered)
  {
    tRegistered = Registration{&iCurrent, &iBaseline, false};
  }
  ~RegistrationScope() { tRegistered = mEnclosing; }
  RegistrationScope(const RegistrationScope&) = delete;
  RegistrationScope& operator=(const RegistrationScope&) = delete;

private:
  Registration mEnclosing;
};
} // namespace

KEXStatsTreePairHandOff::Answer KEXStatsTreePairHandOff::Ask(KEXStatsTreeDataItem& iCurrent,
                                                             KEXStatsTreeDataItem& iBaseline)
{
  const RegistrationScope scope(iCurrent, iBaseline);
  const unsigned char result = iCurrent.IsSameAs(iBaseline);
  return {result, tRegistered.handedBack};
}

bool KEXStatsTreePairHandOff::TakeBack(const KEXStatsTreeDataItem& iCurrent, const KEXStatsTreeDataItem& iBaseline)
{
  if (tRegistered.current != &iCurrent || tRegistered.baseline != &iBaseline || tRegistered.handedBack) return false;
  if (typeid(iCurrent) != typeid(KEXStatsTreeDataTree)) return false;
  tRegistered.handedBack = true;
  return true;
}
