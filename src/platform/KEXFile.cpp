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
  // A write handle's path, for the report of a failed write; owned by the slot until taken.
  char* path;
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

// Claims a free slot for the descriptor, its buffer and its path; 0 when every slot is taken.
unsigned int Register(int iDescriptor, bool iWriting, unsigned char* iBuffer, char* iPath)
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
    gFiles[index] = {iDescriptor, false, iPath};
    return slot.handle;
  }
  return 0;
}

void Unregister(Slot& ioSlot)
{
  const unsigned int index = ioSlot.handle & kSlotMask;
  delete[] gFiles[index].path;
  gFiles[index] = {-1, false, nullptr};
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

// How a file found at a path is opened, by its type.
enum class Opening
{
  kRefused,
  // A regular file, opened blocking: a lease that another process holds on it (a file
  // server's, for instance) is waited out, as by any plain open.
  kBlocking,
  // A FIFO, a pipe or a character device, opened without blocking, since a FIFO without a
  // peer would block open() itself; then read and written blocking. A FIFO without a writer
  // reads as empty, one without a reader is a failed open.
  kWithoutBlocking,
};

// Whether the character device is the null device, which reads as empty at once; any other
// (/dev/zero, a terminal) could be read without end or wait for ever.
bool IsNullDevice(const struct stat& iStatus)
{
  struct stat null;
  return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == iStatus.st_rdev;
}

// What may hold a stats file: regular files and FIFOs (pipes included) both ways; for reading
// the null device too, and for writing every character device (/dev/null, /dev/full, a
// terminal). Never a directory, a block device or a socket.
Opening OpeningFor(const struct stat& iStatus, bool iWriting)
{
  if (S_ISREG(iStatus.st_mode)) return Opening::kBlocking;
  if (S_ISFIFO(iStatus.st_mode) || (S_ISCHR(iStatus.st_mode) && (iWriting || IsNullDevice(iStatus))))
    return Opening::kWithoutBlocking;
  return Opening::kRefused;
}

int OpenPath(const char* iPath, int iFlags)
{
  int descriptor;
  do
    descriptor = ::open(iPath, iFlags, 0666);
  while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// The descriptor, blocking from now on, when the file opened is one that iOpening may open:
// the path may have changed since it was looked at. Otherwise closes it and gives -1.
int Checked(int iDescriptor, Opening iOpening, bool iWriting)
{
  struct stat status;
  bool fits = ::fstat(iDescriptor, &status) == 0;
  if (fits)
  {
    const Opening found = OpeningFor(status, iWriting);
    fits = iOpening == Opening::kBlocking ? found == Opening::kBlocking : found != Opening::kRefused;
  }
  if (fits && iOpening == Opening::kWithoutBlocking)
  {
    const int flags = ::fcntl(iDescriptor, F_GETFL);
    fits = flags >= 0 && ::fcntl(iDescriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  if (fits) return iDescriptor;
  ::close(iDescriptor);
  return -1;
}

// How often a path that changes between the look and the open (removed, or made by another
// process at the same moment) is looked at again.
constexpr int kOpenAttempts = 4;

// Looks at what the path names, then opens it as its type allows; -1 when it cannot or may not.
int OpenDescriptor(const char* iPath, bool iWriting)
{
  const int access = (iWriting ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
  {
    struct stat status;
    if (::stat(iPath, &status) == 0)
    {
      const Opening opening = OpeningFor(status, iWriting);
      if (opening == Opening::kRefused) return -1;
      const int flags = access | (iWriting ? O_TRUNC : 0) | (opening == Opening::kBlocking ? 0 : O_NONBLOCK);
      const int descriptor = OpenPath(iPath, flags);
      if (descriptor >= 0) return Checked(descriptor, opening, iWriting);
      if (errno == ENOENT) continue;
      return -1;
    }
    if (errno != ENOENT || !iWriting) return -1;
    // A file that this open creates is surely a regular file, and no other process holds it.
    const int created = OpenPath(iPath, access | O_CREAT | O_EXCL);
    if (created >= 0) return Checked(created, Opening::kBlocking, iWriting);
    if (errno != EEXIST) return -1;
    // The name is there but leads nowhere: a symbolic link to a missing file, whose target is
    // created as any plain open would. Without blocking, since whatever may have appeared
    // there meanwhile is only looked at after the open.
    struct stat link;
    if (::lstat(iPath, &link) == 0 && S_ISLNK(link.st_mode) && ::stat(iPath, &status) != 0 && errno == ENOENT)
    {
      const int descriptor = OpenPath(iPath, access | O_CREAT | O_TRUNC | O_NONBLOCK);
      return descriptor >= 0 ? Checked(descriptor, Opening::kWithoutBlocking, iWriting) : -1;
    }
  }
  return -1;
}

std::unique_ptr<char[]> CopyOf(const char* iText)
{
  const std::size_t size = std::strlen(iText) + 1;
  std::unique_ptr<char[]> copy(new char[size]);
  std::memcpy(copy.get(), iText, size);
  return copy;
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

std::unique_ptr<char[]> KEXFileTable::TakePath(unsigned int iHandle)
{
  Slot* slot = Find(gWriteSlots, iHandle);
  if (!slot) return nullptr;
  SlotFile& file = FileOf(*slot);
  std::unique_ptr<char[]> path(file.path);
  file.path = nullptr;
  return path;
}

int KEXFOpen(KEXUnicodeString* iPath, const char* iMode, unsigned int* oHandle)
{
  if (!iPath || !iMode || !oHandle) return 1;
  const bool writing = std::strcmp(iMode, "w") == 0;
  if (!writing && std::strcmp(iMode, "r") != 0) return 1;
  const char* const path = iPath->ConvertToChar();
  // The buffer and the path's copy first: a std::bad_alloc then leaves no descriptor open.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  std::unique_ptr<char[]> pathCopy = writing ? CopyOf(path) : nullptr;
  const int descriptor = OpenDescriptor(path, writing);
  if (descriptor < 0) return 1;
  const unsigned int handle = Register(descriptor, writing, buffer.get(), pathCopy.get());
  if (handle == 0)
  {
    ::close(descriptor);
    return 1;
  }
  buffer.release();
  pathCopy.release();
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
