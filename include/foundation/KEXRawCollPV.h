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

// One pointer wide: an empty collection holds nothing on the heap, a filled one one block of
// its size, its capacity and the entries.
class KEXSTATSTREE_EXPORT KEXRawCollPV
{
public:
  // iInitialCapacity is a hint (0: allocate on the first Append); the collection starts
  // empty. Throws std::bad_alloc when the hinted storage finds no memory.
  explicit KEXRawCollPV(int iInitialCapacity = 0);
  ~KEXRawCollPV();

  KEXRawCollPV(const KEXRawCollPV&) = delete;
  KEXRawCollPV& operator=(const KEXRawCollPV&) = delete;

  // Exchanges the entries and the storage of the two collections; never allocates, never
  // throws. Slots reached through operator[] before the call belong to the other collection
  // afterwards.
  void Swap(KEXRawCollPV& ioOther) noexcept;

  int Size() const { return mBlock ? mBlock->size : 0; }

  // Adds the pointer at the end and returns the new size. Throws std::bad_alloc when the
  // storage cannot grow; the collection is then unchanged.
  int Append(void* iPointer)
  {
    if (!mBlock || mBlock->size == mBlock->capacity) Grow();
    Entries()[mBlock->size] = iPointer;
    return ++mBlock->size;
  }

  // The entry at iPosition, which must lie in 1 to Size().
  void*& operator[](int iPosition) { return Entries()[iPosition - 1]; }
  void* const& operator[](int iPosition) const { return Entries()[iPosition - 1]; }

  // Empties the collection and frees its storage; returns 1.
  int RemoveAll(KEXCollec::MemoryHandling iHandling);

private:
  // The library's own deletion of items keeps lists by their storage blocks.
  friend class KEXRawCollPVBlock;

  struct Header
  {
    int size;
    int capacity;
  };

  void** Entries() const { return reinterpret_cast<void**>(mBlock + 1); }
  void Grow();

  Header* mBlock;
};

#endif
