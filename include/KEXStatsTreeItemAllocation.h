// The allocation functions of the typed items (s, d, PickedObject), declared in each of their
// classes by KEXSTATSTREE_ITEM_ALLOCATION.
#ifndef KEXStatsTreeItemAllocation_h
#define KEXStatsTreeItemAllocation_h

#include <cstddef>
#include <new>

// Items of the class come from the library's block pool, which keeps making and deleting them
// cheap (see the README's Performance section for what the pool holds). Every standard form of
// new and delete stays open to a program's class derived from the class, as for any class:
// plain, std::nothrow, aligned (what an over-aligned class gets), nothrow aligned, placement and
// the array forms, with the matching delete for a constructor that throws. A block of the item's
// own size made by the plain or nothrow form comes from the pool; any other block (another
// size, an over-aligned class, an array, one made by a derived class's own operator new or by
// ::new) is the global allocation functions', and every delete gives it back to the global
// deallocation of the same form, since the pool recognises its own blocks by their address.
// What a class of the program must keep to, as with any class-specific operator new: an object
// made by an item's plain or nothrow new is deleted by a plain delete (not ::delete), and a
// derived class that declares an operator delete of its own declares the matching operator new
// too. operator new throws std::bad_alloc when memory runs out; the nothrow forms give null.
#define KEXSTATSTREE_ITEM_ALLOCATION                                                                                   \
  static void* operator new(std::size_t iSize);                                                                         \
  static void* operator new(std::size_t iSize, const std::nothrow_t& iNothrow) noexcept;                                \
  static void operator delete(void* iBlock, std::size_t iSize) noexcept;                                                \
  static void operator delete(void* iBlock, const std::nothrow_t& iNothrow) noexcept;                                   \
  static void* operator new(std::size_t iSize, std::align_val_t iAlignment) { return ::operator new(iSize, iAlignment); } \
  static void* operator new(std::size_t iSize, std::align_val_t iAlignment, const std::nothrow_t& iNothrow) noexcept    \
  {                                                                                                                     \
    return ::operator new(iSize, iAlignment, iNothrow);                                                                 \
  }                                                                                                                     \
  static void operator delete(void* iBlock, std::align_val_t iAlignment) noexcept { ::operator delete(iBlock, iAlignment); } \
  static void operator delete(void* iBlock, std::align_val_t iAlignment, const std::nothrow_t& iNothrow) noexcept       \
  {                                                                                                                     \
    ::operator delete(iBlock, iAlignment, iNothrow);                                                                    \
  }                                                                                                                     \
  static void* operator new[](std::size_t iSize) { return ::operator new[](iSize); }                                    \
  static void* operator new[](std::size_t iSize, const std::nothrow_t& iNothrow) noexcept                               \
  {                                                                                                                     \
    return ::operator new[](iSize, iNothrow);                                                                           \
  }                                                                                                                     \
  static void* operator new[](std::size_t iSize, std::align_val_t iAlignment) { return ::operator new[](iSize, iAlignment); } \
  static void* operator new[](std::size_t iSize, std::align_val_t iAlignment, const std::nothrow_t& iNothrow) noexcept  \
  {                                                                                                                     \
    return ::operator new[](iSize, iAlignment, iNothrow);                                                               \
  }                                                                                                                     \
  static void operator delete[](void* iBlock) noexcept { ::operator delete[](iBlock); }                                 \
  static void operator delete[](void* iBlock, const std::nothrow_t& iNothrow) noexcept                                  \
  {                                                                                                                     \
    ::operator delete[](iBlock, iNothrow);                                                                              \
  }                                                                                                                     \
  static void operator delete[](void* iBlock, std::align_val_t iAlignment) noexcept                                     \
  {                                                                                                                     \
    ::operator delete[](iBlock, iAlignment);                                                                            \
  }                                                                                                                     \
  static void operator delete[](void* iBlock, std::align_val_t iAlignment, const std::nothrow_t& iNothrow) noexcept     \
  {                                                                                                                     \
    ::operator delete[](iBlock, iAlignment, iNothrow);                                                                  \
  }                                                                                                                     \
  static void* operator new(std::size_t, void* iPlace) noexcept { return iPlace; }                                      \
  static void* operator new[](std::size_t, void* iPlace) noexcept { return iPlace; }                                    \
  static void operator delete(void*, void*) noexcept {}                                                                 \
  static void operator delete[](void*, void*) noexcept {}

#endif
