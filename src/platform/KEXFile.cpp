// The foundation layer's file functions over POSIX descriptors. Each open file has its own
// buffer, so moving one byte per call costs an index into the handle table and a copy, and
// a system call only once per buffer. The one-byte paths are in KEXFileTable.h.
#include "KEXFile.h"

#include "KEXFileTable.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using KEXFileTable::kSlotBits;
using KEXFileTable::kSlotCount;
using KEXFileTable::kSlotMask;
using KEXFileTable::OneByte;
using KEXFileTable::Slot;

// Slot 0 is never used, so handle 0 finds no file. The high bits of a handle count opens, so a
// closed handle does not reach a file opened later in the same slot.
Slot KEXFileTable::gReadSlots[kSlotCount];
Slot KEXFileTable::gWriteSlots[kSlotCount];

namespace
{
using KEXFileTable::gReadSlots;
using KEXFileTable::gWriteSlots;

constexpr std::size_t kBufferSize = 64 * 1024;

// What KEXFEof gives once a read of the handle has failed: neither "more data" nor "end".
constexpr int kReadFailed = -1;

// What only the slow paths need, beside the slot of the same index.
struct SlotFile
{
  int descriptor;
  // Sticky: once a read or write has failed, nothing later may pass for success.
  bool failed;
};

// A slot is claimed and released through its flag in gTaken, with no lock, so that a fork()
// from any thread leaves the child nothing locked. The flag's release and acquire order a
// slot's reuse after its close. There is one table per direction, so that a file found in its
// direction's table needs no test of its mode.
SlotFile gFiles[kSlotCount];
std::atomic<bool> gTaken[kSlotCount];
std::atomic<unsigned int> gOpenCount{0};

// The open file of handle iHandle in one direction's table, or null. Free slots have no
// buffer, which also keeps handle 0 out.
Slot* Find(Slot* iSlots, unsigned int iHandle)
{
  Slot& slot = iSlots[iHandle & kSlotMask];
  return (slot.buffer && slot.handle == iHandle) ? &slot : nullptr;
}

SlotFile& FileOf(const Slot& iSlot) { return gFiles[iSlot.handle & kSlotMask]; }

// Claims a free slot for the descriptor; 0 when every slot is taken.
unsigned int Register(int iDescriptor, bool iWriting, unsigned char* iBuffer)
{
  for (unsigned int index = 1; index < kSlotCount; ++index)
  {
    if (gTaken[index].load(std::memory_order_relaxed) || gTaken[index].exchange(true, std::memory_order_acquire))
      continue;
    const unsigned int count = gOpenCount.fetch_add(1, std::memory_order_relaxed) + 1;
    Slot& slot = (iWriting ? gWriteSlots : gReadSlots)[index];
    slot.handle = (count << kSlotBits) | index;
    slot.buffer = iBuffer;
    slot.next = iBuffer;
    slot.end = iWriting ? iBuffer + kBufferSize : iBuffer;
    gFiles[index] = {iDescriptor, false};
    return slot.handle;
  }
  return 0;
}

void Unregister(Slot& ioSlot)
{
  const unsigned int index = ioSlot.handle & kSlotMask;
  ioSlot = Slot{};
  gTaken[index].store(false, std::memory_order_release);
}

// Reads the next buffer; false at the end of the data and after a read error, which is kept.
bool RefillBuffer(Slot& ioSlot)
{
  SlotFile& file = FileOf(ioSlot);
  if (file.failed) return false;
  for (;;)
  {
    const ssize_t count = ::read(file.descriptor, ioSlot.buffer, kBufferSize);
    if (count > 0)
    {
      ioSlot.next = ioSlot.buffer;
      ioSlot.end = ioSlot.buffer + count;
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) file.failed = true;
    return false;
  }
}

bool FlushBuffer(Slot& ioSlot)
{
  SlotFile& file = FileOf(ioSlot);
  const unsigned char* written = ioSlot.buffer;
  while (!file.failed && written < ioSlot.next)
  {
    const ssize_t count = ::write(file.descriptor, written, static_cast<std::size_t>(ioSlot.next - written));
    if (count > 0)
      written += count;
    else if (count < 0 && errno == EINTR)
      continue;
    else
      file.failed = true;
  }
  ioSlot.next = ioSlot.buffer;
  if (file.failed) ioSlot.end = ioSlot.buffer;
  return !file.failed;
}

// A stats file is read only from a regular file: a FIFO, a device or a directory could block
// or never end. Writing also takes character devices, so that /dev/null and /dev/full work.
bool CanHold(mode_t iMode, bool iWriting) { return S_ISREG(iMode) || (iWriting && S_ISCHR(iMode)); }

// Opens without blocking (a FIFO without a peer would block open() itself), refuses what
// cannot hold a stats file, then blocks as usual for the reads and writes.
int OpenDescriptor(const char* iPath, bool iWriting)
{
  const int flags = (iWriting ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int descriptor;
  do
    descriptor = ::open(iPath, flags, 0666);
  while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return -1;
  struct stat status;
  const int statusFlags = ::fcntl(descriptor, F_GETFL);
  if (::fstat(descriptor, &status) != 0 || !CanHold(status.st_mode, iWriting) || statusFlags < 0 ||
      ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)
  {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

[[gnu::noinline]] int ReadMany(unsigned int iHandle, void* oBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (oDone) *oDone = 0;
  Slot* slot = Find(gReadSlots, iHandle);
  if (!slot || !oBuffer || !oDone) return 1;
  unsigned char* out = static_cast<unsigned char*>(oBuffer);
  unsigned int done = 0;
  while (done < iCount)
  {
    if (slot->next == slot->end && !RefillBuffer(*slot)) break;
    const std::size_t available = static_cast<std::size_t>(slot->end - slot->next);
    const std::size_t wanted = iCount - done;
    const std::size_t count = available < wanted ? available : wanted;
    std::memcpy(out + done, slot->next, count);
    slot->next += count;
    done += static_cast<unsigned int>(count);
  }
  *oDone = done;
  return FileOf(*slot).failed ? 1 : 0;
}

[[gnu::noinline]] int WriteMany(unsigned int iHandle, const void* iBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (oDone) *oDone = 0;
  Slot* slot = Find(gWriteSlots, iHandle);
  if (!slot || FileOf(*slot).failed || !iBuffer || !oDone) return 1;
  const unsigned char* in = static_cast<const unsigned char*>(iBuffer);
  unsigned char* const bufferEnd = slot->buffer + kBufferSize;
  unsigned int done = 0;
  while (done < iCount)
  {
    if (slot->next == bufferEnd && !FlushBuffer(*slot))
    {
      *oDone = done;
      return 1;
    }
    const std::size_t room = static_cast<std::size_t>(bufferEnd - slot->next);
    const std::size_t wanted = iCount - done;
    const std::size_t count = room < wanted ? room : wanted;
    std::memcpy(slot->next, in + done, count);
    slot->next += count;
    done += static_cast<unsigned int>(count);
  }
  *oDone = done;
  return 0;
}
} // namespace

OneByte KEXFileTable::ReadOneSlowly(unsigned int iHandle)
{
  Slot* slot = Find(gReadSlots, iHandle);
  if (!slot) return {1, 0, 0};
  if (slot->next == slot->end && !RefillBuffer(*slot)) return {FileOf(*slot).failed ? 1 : 0, 0, 0};
  return {0, 1, *slot->next++};
}

OneByte KEXFileTable::WriteOneSlowly(unsigned int iHandle, unsigned char iByte)
{
  Slot* slot = Find(gWriteSlots, iHandle);
  if (!slot || FileOf(*slot).failed || (slot->next == slot->buffer + kBufferSize && !FlushBuffer(*slot)))
    return {1, 0, 0};
  *slot->next++ = iByte;
  return {0, 1, iByte};
}

int KEXFileTable::EofSlowly(unsigned int iHandle)
{
  Slot* slot = Find(gReadSlots, iHandle);
  if (!slot) return 0;
  if (slot->next < slot->end || RefillBuffer(*slot)) return 1;
  return FileOf(*slot).failed ? kReadFailed : 0;
}

int KEXFOpen(KEXUnicodeString* iPath, const char* iMode, unsigned int* oHandle)
{
  if (!iPath || !iMode || !oHandle) return 1;
  const bool writing = std::strcmp(iMode, "w") == 0;
  if (!writing && std::strcmp(iMode, "r") != 0) return 1;
  // The buffer first: a std::bad_alloc then leaves no descriptor open.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  const int descriptor = OpenDescriptor(iPath->ConvertToChar(), writing);
  if (descriptor < 0) return 1;
  const unsigned int handle = Register(descriptor, writing, buffer.get());
  if (handle == 0)
  {
    ::close(descriptor);
    return 1;
  }
  buffer.release();
  *oHandle = handle;
  return 0;
}

int KEXFClose(unsigned int iHandle)
{
  Slot* slot = Find(gReadSlots, iHandle);
  const bool writing = slot == nullptr;
  if (writing) slot = Find(gWriteSlots, iHandle);
  if (!slot) return 1;
  bool succeeded = !writing || FlushBuffer(*slot);
  // A close can report a write that failed late (on network file systems, for instance).
  if (::close(FileOf(*slot).descriptor) != 0 && writing) succeeded = false;
  delete[] slot->buffer;
  Unregister(*slot);
  return succeeded ? 0 : 1;
}

int KEXFRead(unsigned int iHandle, void* oBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (iCount != 1 || !oBuffer || !oDone) return ReadMany(iHandle, oBuffer, iCount, oDone);
  return KEXFileTable::ReadOne(iHandle, oBuffer, oDone);
}

int KEXFWrite(unsigned int iHandle, const void* iBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (iCount != 1 || !iBuffer || !oDone) return WriteMany(iHandle, iBuffer, iCount, oDone);
  return KEXFileTable::WriteOne(iHandle, iBuffer, oDone);
}

int KEXFEof(unsigned int iHandle) { return KEXFileTable::Eof(iHandle); }

int KEXFFlush(unsigned int iHandle)
{
  Slot* slot = Find(gWriteSlots, iHandle);
  return (slot && FlushBuffer(*slot)) ? 0 : 1;
}
