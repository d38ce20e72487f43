// The foundation layer's pointer collection: one array that doubles as it grows.
#include "KEXRawCollPV.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

KEXRawCollPV::KEXRawCollPV(int iInitialCapacity) : _Data(nullptr), _Size(0), _Capacity(0)
{
  if (iInitialCapacity > 0)
  {
    _Data = static_cast<void**>(::operator new(sizeof(void*) * static_cast<std::size_t>(iInitialCapacity)));
    _Capacity = iInitialCapacity;
  }
}

KEXRawCollPV::~KEXRawCollPV() { ::operator delete(_Data); }

KEXRawCollPV::KEXRawCollPV(KEXRawCollPV&& ioOther) noexcept
    : _Data(ioOther._Data), _Size(ioOther._Size), _Capacity(ioOther._Capacity)
{
  ioOther._Data = nullptr;
  ioOther._Size = 0;
  ioOther._Capacity = 0;
}

KEXRawCollPV& KEXRawCollPV::operator=(KEXRawCollPV&& ioOther) noexcept
{
  if (this != &ioOther)
  {
    ::operator delete(_Data);
    _Data = ioOther._Data;
    _Size = ioOther._Size;
    _Capacity = ioOther._Capacity;
    ioOther._Data = nullptr;
    ioOther._Size = 0;
    ioOther._Capacity = 0;
  }
  return *this;
}

void KEXRawCollPV::Swap(KEXRawCollPV& ioOther) noexcept
{
  std::swap(_Data, ioOther._Data);
  std::swap(_Size, ioOther._Size);
  std::swap(_Capacity, ioOther._Capacity);
}

int KEXRawCollPV::RemoveAll(KEXCollec::MemoryHandling /*iHandling: objects are never owned*/)
{
  ::operator delete(_Data);
  _Data = nullptr;
  _Size = 0;
  _Capacity = 0;
  return 1;
}

void KEXRawCollPV::Grow()
{
  if (_Capacity > INT_MAX / 2) throw std::bad_alloc();
  const int capacity = _Capacity == 0 ? 4 : _Capacity * 2;
  void** data = static_cast<void**>(::operator new(sizeof(void*) * static_cast<std::size_t>(capacity)));
  if (_Size > 0) std::memcpy(data, _Data, sizeof(void*) * static_cast<std::size_t>(_Size));
  ::operator delete(_Data);
  _Data = data;
  _Capacity = capacity;
}
