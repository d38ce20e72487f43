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

KEXRawCollPV::KEXRawCollPV(int iInitialCapacity) : _Block(nullptr)
{
  if (iInitialCapacity <= 0) return;
  _Block = static_cast<Header*>(::operator new(sizeof(Header) + sizeof(void*) * static_cast<std::size_t>(iInitialCapacity)));
  _Block->size = 0;
  _Block->capacity = iInitialCapacity;
}

// Most items have no children: an empty collection skips the call into the heap.
KEXRawCollPV::~KEXRawCollPV()
{
  if (_Block) ::operator delete(_Block);
}

KEXRawCollPV::KEXRawCollPV(KEXRawCollPV&& ioOther) noexcept : _Block(ioOther._Block) { ioOther._Block = nullptr; }

KEXRawCollPV& KEXRawCollPV::operator=(KEXRawCollPV&& ioOther) noexcept
{
  if (this != &ioOther)
  {
    ::operator delete(_Block);
    _Block = ioOther._Block;
    ioOther._Block = nullptr;
  }
  return *this;
}

void KEXRawCollPV::Swap(KEXRawCollPV& ioOther) noexcept
{
  std::swap(_Block, ioOther._Block);
}

int KEXRawCollPV::RemoveAll(KEXCollec::MemoryHandling /*iHandling: objects are never owned*/)
{
  if (_Block) ::operator delete(_Block);
  _Block = nullptr;
  return 1;
}

void KEXRawCollPV::Grow()
{
  const int size = Size();
  const int capacity = _Block ? _Block->capacity : 0;
  if (capacity > INT_MAX / 2) throw std::bad_alloc();
  const int newCapacity = capacity < kFirstCapacity ? kFirstCapacity : capacity * 2;
  Header* block = static_cast<Header*>(::operator new(sizeof(Header) + sizeof(void*) * static_cast<std::size_t>(newCapacity)));
  block->size = size;
  block->capacity = newCapacity;
  if (size > 0) std::memcpy(block + 1, _Block + 1, sizeof(void*) * static_cast<std::size_t>(size));
  ::operator delete(_Block);
  _Block = block;
}
