// The foundation layer's pointer collection: one block, header then entries, that doubles
// as it grows.
#include "KEXRawCollPV.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace
{
constexpr int kFirstCapacity = 4;
} // namespace

KEXRawCollPV::KEXRawCollPV(int iInitialCapacity) : mBlock(nullptr)
{
  if (iInitialCapacity <= 0) return;
  mBlock = static_cast<Header*>(::operator new(sizeof(Header) + sizeof(void*) * static_cast<std::size_t>(iInitialCapacity)));
  mBlock->size = 0;
  mBlock->capacity = iInitialCapacity;
}

// Most items have no children: an empty collection skips the call into the heap.
KEXRawCollPV::~KEXRawCollPV()
{
  if (mBlock) ::operator delete(mBlock);
}

void KEXRawCollPV::Swap(KEXRawCollPV& ioOther) noexcept
{
  std::swap(mBlock, ioOther.mBlock);
}

int KEXRawCollPV::RemoveAll(KEXCollec::MemoryHandling /*iHandling: objects are never owned*/)
{
  if (mBlock) ::operator delete(mBlock);
  mBlock = nullptr;
  return 1;
}

void KEXRawCollPV::Grow()
{
  const int size = Size();
  const int capacity = mBlock ? mBlock->capacity : 0;
  if (capacity > INT_MAX / 2) throw std::bad_alloc();
  const int newCapacity = capacity < kFirstCapacity ? kFirstCapacity : capacity * 2;
  Header* block = static_cast<Header*>(::operator new(sizeof(Header) + sizeof(void*) * static_cast<std::size_t>(newCapacity)));
  block->size = size;
  block->capacity = newCapacity;
  if (size > 0) std::memcpy(block + 1, mBlock + 1, sizeof(void*) * static_cast<std::size_t>(size));
  ::operator delete(mBlock);
  mBlock = block;
}
