// The file layer's handle table and its one-byte paths, inline so that the stats file reader's
// and writer's loops move a byte without a call, whatever else the library holds. For the
// library's own code only: not installed, and nothing in it is exported.
#ifndef KEXFileTable_h
#define KEXFileTable_h

#include <memory>

namespace KEXFileTable
{
constexpr unsigned int kSlotBits = 12;
constexpr unsigned int kSlotCount = 1u << kSlotBits;
constexpr unsigned int kSlotMask = kSlotCount - 1;

// Everything the one-byte paths touch sits in the slot itself, so that a call costs one load
// of the handle, a comparison and the buffer access, with no pointer to follow first; the
// slot is 32 bytes, so that finding it is a shift. Reading: [next, end) is unread. Writing:
// [buffer, next) is not yet written out, and end is how far the one-byte path may fill the
// buffer: its end, and its start once a write has failed, so that the path tests room and
// failure at once. A free slot has every field null, so that no call's fast path passes.
struct Slot
{
  unsigned char* next;
  unsigned char* end;
  unsigned int handle;
  unsigned char* buffer;
};

// Slot i holds the file whose handle has i in its low bits, one table per direction. The
// fields are plain: only the thread that owns a handle touches its slot while it is open, and
// plain fields let the compiler keep them in registers across the KEXFEof and KEXFRead that
// the reader makes for each byte.
extern Slot gReadSlots[kSlotCount];
extern Slot gWriteSlots[kSlotCount];

// The result of a one-byte transfer, returned by value so that the caller's byte and done
// counter stay in registers: the status of the call, the count and the byte.
struct OneByte
{
  int status;
  unsigned int done;
  unsigned char byte;
};

// What the one-byte paths below do not serve: an empty or full buffer and every failure.
// Out of line, so that the paths stay small.
[[gnu::noinline]] OneByte ReadOneSlowly(unsigned int iHandle);
[[gnu::noinline]] OneByte WriteOneSlowly(unsigned int iHandle, unsigned char iByte);
[[gnu::noinline]] int EofSlowly(unsigned int iHandle);

// KEXFRead of one byte, for a valid byte and counter.
[[gnu::always_inline]] inline int ReadOne(unsigned int iHandle, void* oByte, unsigned int* oDone)
{
  Slot& slot = gReadSlots[iHandle & kSlotMask];
  unsigned char* const out = static_cast<unsigned char*>(oByte);
  if (slot.handle == iHandle && slot.next < slot.end)
  {
    *out = *slot.next++;
    *oDone = 1;
    return 0;
  }
  const OneByte result = ReadOneSlowly(iHandle);
  if (result.done) *out = result.byte;
  *oDone = result.done;
  return result.status;
}

// KEXFWrite of one byte, for a valid byte and counter.
[[gnu::always_inline]] inline int WriteOne(unsigned int iHandle, const void* iByte, unsigned int* oDone)
{
  Slot& slot = gWriteSlots[iHandle & kSlotMask];
  const unsigned char byte = *static_cast<const unsigned char*>(iByte);
  if (slot.handle == iHandle && slot.next < slot.end)
  {
    *slot.next++ = byte;
    *oDone = 1;
    return 0;
  }
  const OneByte result = WriteOneSlowly(iHandle, byte);
  *oDone = result.done;
  return result.status;
}

// KEXFEof.
[[gnu::always_inline]] inline int Eof(unsigned int iHandle)
{
  const Slot& slot = gReadSlots[iHandle & kSlotMask];
  if (slot.handle == iHandle && slot.next < slot.end) return 1;
  return EofSlowly(iHandle);
}

// The path that the write handle was opened with, as the caller gave it, handed over so that
// it outlives the close; null for a handle not open for writing, and once taken.
std::unique_ptr<char[]> TakePath(unsigned int iHandle);
} // namespace KEXFileTable

#endif
