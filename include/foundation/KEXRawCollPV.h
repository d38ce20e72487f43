// KEXRawCollPV: the foundation layer's collection of untyped pointers, kept in the order
// appended and indexed from 1 to Size(). It never owns what the pointers point to.
#ifndef KEXRawCollPV_h
#define KEXRawCollPV_h

#include "KEXStatsTreeExport.h"

struct KEXCollec
{
  enum MemoryHandling
  {
    // Empty the collection and leave the pointed-to objects alone.
    KEXCollec_KeepObjects = 1
  };
};

class KEXSTATSTREE_EXPORT KEXRawCollPV
{
public:
  // iInitialCapacity is a hint (0: allocate on the first Append); the collection starts empty.
  explicit KEXRawCollPV(int iInitialCapacity = 0);
  ~KEXRawCollPV();

  // Moving hands the storage over and leaves the source empty.
  KEXRawCollPV(KEXRawCollPV&& ioOther) noexcept;
  KEXRawCollPV& operator=(KEXRawCollPV&& ioOther) noexcept;
  KEXRawCollPV(const KEXRawCollPV&) = delete;
  KEXRawCollPV& operator=(const KEXRawCollPV&) = delete;

  // Exchanges the entries and the storage of the two collections; never allocates, never
  // throws. Slots reached through operator[] before the call belong to the other collection
  // afterwards.
  void Swap(KEXRawCollPV& ioOther) noexcept;

  int Size() const { return _Size; }

  // Adds the pointer at the end and returns the new size. Throws std::bad_alloc when the
  // storage cannot grow; the collection is then unchanged.
  int Append(void* iPointer)
  {
    if (_Size == _Capacity) Grow();
    _Data[_Size] = iPointer;
    return ++_Size;
  }

  // The entry at iPosition, which must lie in 1 to Size().
  void*& operator[](int iPosition) { return _Data[iPosition - 1]; }
  void* const& operator[](int iPosition) const { return _Data[iPosition - 1]; }

  // Empties the collection and frees its storage; returns 1.
  int RemoveAll(KEXCollec::MemoryHandling iHandling);

private:
  void Grow();

  void** _Data;
  int _Size;
  int _Capacity;
};

#endif
