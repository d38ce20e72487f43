// The foundation layer's file functions over POSIX descriptors. Each open file has its own
// buffer, so moving one byte per call costs an index into the handle table and a copy, and
// a system call only once per buffer.
#include "KEXFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr unsigned int kSlotBits = 12;
constexpr unsigned int kSlotCount = 1u << kSlotBits;
constexpr unsigned int kSlotMask = kSlotCount - 1;
constexpr std::size_t kBufferSize = 64 * 1024;

struct OpenFile
{
  unsigned int handle = 0;
  int descriptor = -1;
  bool writing = false;
  // A write error is sticky: once bytes are lost, nothing later may report success.
  bool failed = false;
  // Reading: buffer[position, end) is unread. Writing: buffer[0, end) is not yet written out.
  std::size_t position = 0;
  std::size_t end = 0;
  // Writing: how far the one-byte path may fill the buffer; kBufferSize, and 0 once a write
  // has failed, so that the path tests the buffer and the failure at once.
  std::size_t limit = 0;
  unsigned char buffer[kBufferSize];
};

// Slot i holds the file whose handle has i in its low bits; the high bits count opens, so a
// closed handle does not reach a file opened later in the same slot. Slot 0 is never used,
// so no handle is 0. Opening and closing write slots under the lock; the per-byte calls only
// load a slot, without it. The slots are plain pointers: a thread loads only the slot of a
// handle it owns, which no other thread writes while the handle is open, so no load races
// with a store. Unlike atomic loads, plain ones let the compiler load the slot once for the
// KEXFEof and KEXFRead that the reader makes for each byte. There is one table per direction,
// so that a file found in its direction's table needs no test of its mode; a slot is free
// when neither table holds a file there.
OpenFile* gReadSlots[kSlotCount];
OpenFile* gWriteSlots[kSlotCount];
std::mutex gSlotsLock;
unsigned int gOpenCount = 0;

// Slot 0 stays empty, so handle 0 finds no file without a test of its own.
inline OpenFile* LookupIn(OpenFile* const* iSlots, unsigned int iHandle)
{
  OpenFile* file = iSlots[iHandle & kSlotMask];
  return (file && file->handle == iHandle) ? file : nullptr;
}

// The open file of either direction.
inline OpenFile* Lookup(unsigned int iHandle)
{
  OpenFile* file = LookupIn(gReadSlots, iHandle);
  return file ? file : LookupIn(gWriteSlots, iHandle);
}

OpenFile** DirectionSlots(const OpenFile& iFile) { return iFile.writing ? gWriteSlots : gReadSlots; }

bool Register(OpenFile* ioFile)
{
  std::lock_guard<std::mutex> lock(gSlotsLock);
  for (unsigned int index = 1; index < kSlotCount; ++index)
  {
    if (gReadSlots[index] == nullptr && gWriteSlots[index] == nullptr)
    {
      ++gOpenCount;
      ioFile->handle = (gOpenCount << kSlotBits) | index;
      DirectionSlots(*ioFile)[index] = ioFile;
      return true;
    }
  }
  return false;
}

void Unregister(OpenFile* iFile)
{
  std::lock_guard<std::mutex> lock(gSlotsLock);
  DirectionSlots(*iFile)[iFile->handle & kSlotMask] = nullptr;
}

bool RefillBuffer(OpenFile& ioFile)
{
  if (ioFile.failed) return false;
  for (;;)
  {
    const ssize_t count = ::read(ioFile.descriptor, ioFile.buffer, kBufferSize);
    if (count > 0)
    {
      ioFile.position = 0;
      ioFile.end = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ioFile.failed = true;
    return false;
  }
}

bool FlushBuffer(OpenFile& ioFile)
{
  std::size_t written = 0;
  while (!ioFile.failed && written < ioFile.end)
  {
    const ssize_t count = ::write(ioFile.descriptor, ioFile.buffer + written, ioFile.end - written);
    if (count > 0)
      written += static_cast<std::size_t>(count);
    else if (count < 0 && errno == EINTR)
      continue;
    else
      ioFile.failed = true;
  }
  ioFile.end = 0;
  if (ioFile.failed) ioFile.limit = 0;
  return !ioFile.failed;
}

int OpenDescriptor(const char* iPath, bool iWriting)
{
  if (iWriting) return ::open(iPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int descriptor = ::open(iPath, O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)))
  {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}
} // namespace

int KEXFOpen(KEXUnicodeString* iPath, const char* iMode, unsigned int* oHandle)
{
  if (!iPath || !iMode || !oHandle) return 1;
  const bool writing = std::strcmp(iMode, "w") == 0;
  if (!writing && std::strcmp(iMode, "r") != 0) return 1;
  const int descriptor = OpenDescriptor(iPath->ConvertToChar(), writing);
  if (descriptor < 0) return 1;
  OpenFile* file = new OpenFile;
  file->descriptor = descriptor;
  file->writing = writing;
  file->limit = writing ? kBufferSize : 0;
  if (!Register(file))
  {
    ::close(descriptor);
    delete file;
    return 1;
  }
  *oHandle = file->handle;
  return 0;
}

int KEXFClose(unsigned int iHandle)
{
  OpenFile* file = Lookup(iHandle);
  if (!file) return 1;
  Unregister(file);
  bool succeeded = !file->writing || FlushBuffer(*file);
  if (::close(file->descriptor) != 0 && file->writing) succeeded = false;
  delete file;
  return succeeded ? 0 : 1;
}

namespace
{
// The calls that the one-byte fast paths below do not serve: any other count, an empty or
// full buffer, and every failure. Kept out of line so that the fast paths stay small enough
// to inline into the reader's and writer's loops.
[[gnu::noinline]] int ReadMany(OpenFile* ioFile, void* oBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (oDone) *oDone = 0;
  if (!ioFile || ioFile->writing || !oBuffer || !oDone) return 1;
  unsigned char* out = static_cast<unsigned char*>(oBuffer);
  unsigned int done = 0;
  while (done < iCount)
  {
    if (ioFile->position == ioFile->end && !RefillBuffer(*ioFile)) break;
    const std::size_t available = ioFile->end - ioFile->position;
    const std::size_t wanted = iCount - done;
    const std::size_t count = available < wanted ? available : wanted;
    std::memcpy(out + done, ioFile->buffer + ioFile->position, count);
    ioFile->position += count;
    done += static_cast<unsigned int>(count);
  }
  *oDone = done;
  return ioFile->failed ? 1 : 0;
}

[[gnu::noinline]] int WriteMany(OpenFile* ioFile, const void* iBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (oDone) *oDone = 0;
  if (!ioFile || !ioFile->writing || ioFile->failed || !iBuffer || !oDone) return 1;
  const unsigned char* in = static_cast<const unsigned char*>(iBuffer);
  unsigned int done = 0;
  while (done < iCount)
  {
    if (ioFile->end == kBufferSize && !FlushBuffer(*ioFile))
    {
      *oDone = done;
      return 1;
    }
    const std::size_t room = kBufferSize - ioFile->end;
    const std::size_t wanted = iCount - done;
    const std::size_t count = room < wanted ? room : wanted;
    std::memcpy(ioFile->buffer + ioFile->end, in + done, count);
    ioFile->end += count;
    done += static_cast<unsigned int>(count);
  }
  *oDone = done;
  return 0;
}
} // namespace

int KEXFRead(unsigned int iHandle, void* oBuffer, unsigned int iCount, unsigned int* oDone)
{
  OpenFile* file = LookupIn(gReadSlots, iHandle);
  if (file && iCount == 1 && oBuffer && oDone && file->position < file->end)
  {
    *static_cast<unsigned char*>(oBuffer) = file->buffer[file->position++];
    *oDone = 1;
    return 0;
  }
  return ReadMany(Lookup(iHandle), oBuffer, iCount, oDone);
}

int KEXFWrite(unsigned int iHandle, const void* iBuffer, unsigned int iCount, unsigned int* oDone)
{
  OpenFile* file = LookupIn(gWriteSlots, iHandle);
  if (file && iCount == 1 && iBuffer && oDone && file->end < file->limit)
  {
    file->buffer[file->end++] = *static_cast<const unsigned char*>(iBuffer);
    *oDone = 1;
    return 0;
  }
  return WriteMany(Lookup(iHandle), iBuffer, iCount, oDone);
}

int KEXFEof(unsigned int iHandle)
{
  OpenFile* file = LookupIn(gReadSlots, iHandle);
  if (!file) return 0;
  if (file->position < file->end) return 1;
  return RefillBuffer(*file) ? 1 : 0;
}

int KEXFFlush(unsigned int iHandle)
{
  OpenFile* file = Lookup(iHandle);
  if (!file || !file->writing) return 1;
  return FlushBuffer(*file) ? 0 : 1;
}
