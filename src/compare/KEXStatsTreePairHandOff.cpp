// The per-thread registration of the pair that a children loop of the comparison is asking.
#include "KEXStatsTreePairHandOff.h"

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataTree.h"

#include <cstring>

namespace
{
struct Registration
{
  const KEXStatsTreeDataItem* current = nullptr;
  const KEXStatsTreeDataItem* baseline = nullptr;
  bool handedBack = false;
};

thread_local Registration tRegistered;

// The first word of a polymorphic object, its virtual table pointer, under the C++ ABI that
// g++ and clang follow. It tells the object's most-derived class without run-time type
// information, which a program built with -fno-rtti does not give its own classes.
const void* VirtualTableOf(const KEXStatsTreeDataItem& iItem)
{
  const void* table = nullptr;
  std::memcpy(&table, static_cast<const void*>(&iItem), sizeof table);
  return table;
}

// The virtual table of an item of exactly the root class, read from a root made here: every
// root is constructed by the library's own constructor, so every such item points there too.
// Any other pointer, that of a program's class derived from the root included, means that the
// pair is not handed back, and is compared by recursion instead.
bool IsOfTheRootClassItself(const KEXStatsTreeDataItem& iItem)
{
  static const void* const rootTable = VirtualTableOf(KEXStatsTreeDataTree());
  return VirtualTableOf(iItem) == rootTable;
}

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
  if (!IsOfTheRootClassItself(iCurrent)) return false;
  tRegistered.handedBack = true;
  return true;
}
