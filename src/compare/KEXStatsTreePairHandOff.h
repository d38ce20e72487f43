// KEXStatsTreePairHandOff: how the children loop of the comparison compares nested roots
// without recursing once per level.
#ifndef KEXStatsTreePairHandOff_h
#define KEXStatsTreePairHandOff_h

class KEXStatsTreeDataItem;

// The protocol, between the children loop of CompareChildren and the base IsSameAs:
// - The loop compares each pair of children through Ask, which registers the pair for this
//   thread and makes the virtual call iCurrent.IsSameAs(iBaseline), so the child's class
//   decides how the pair is compared.
// - When that call reaches the base IsSameAs of that very current item with that very
//   baseline item, and the item's class is exactly KEXStatsTreeDataTree (which keeps the
//   base IsSameAs), the base IsSameAs checks the type names and then calls TakeBack: the
//   pair is handed back and the base IsSameAs returns 1 at once. The loop then compares the
//   pair's children itself, and their result is the pair's.
// Invariants: one pair at most is registered per thread; it is registered only while its Ask
// runs, is handed back at most once, and Ask restores the registration of the enclosing
// loop however the call ends. So an override that calls the base IsSameAs, or a nested
// CompareChildren, gets the base's whole answer; only the root class's own pairs are handed
// back, and for them handing back gives the result recursion would.
class KEXStatsTreePairHandOff
{
public:
  struct Answer
  {
    unsigned char result;
    // The pair was handed back: result is 1 and its children are still to be compared.
    bool handedBack;
  };

  // Compares the pair by the current item's IsSameAs, as described above.
  static Answer Ask(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline);

  // For the base IsSameAs, after its type test: true when the pair is the one registered,
  // not yet handed back, and iCurrent is of the root class itself; the pair is then handed
  // back.
  static bool TakeBack(const KEXStatsTreeDataItem& iCurrent, const KEXStatsTreeDataItem& iBaseline);
};

#endif
