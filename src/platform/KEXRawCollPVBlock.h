// Friend access to the storage block of a KEXRawCollPV, for the library's own walks that keep a
// list after the collection that held it is gone (the deletion of items).
#ifndef KEXRawCollPVBlock_h
#define KEXRawCollPVBlock_h

#include "KEXRawCollPV.h"

#include <new>

class KEXRawCollPVBlock
{
public:
  using Block = KEXRawCollPV::Header;

  // Takes the block out of the collection, which is then empty; null when it had none.
  static Block* Take(KEXRawCollPV& ioList) noexcept
  {
    Block* block = ioList.mBlock;
    ioList.mBlock = nullptr;
    return block;
  }

  static int Size(const Block* iBlock) { return iBlock->size; }

  // The entry at iPosition, from 1 to Size().
  static void*& Entry(Block* iBlock, int iPosition) { return reinterpret_cast<void**>(iBlock + 1)[iPosition - 1]; }

  // Frees a block that Take gave, as the collection would have.
  static void Free(Block* iBlock) noexcept { ::operator delete(iBlock); }
};

#endif
