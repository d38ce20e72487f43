// The foundation layer's file functions over POSIX descriptors. Each open file has its own
// buffer, so moving one byte per call costs an index into the handle table and a copy, and
// a system call only once per buffer.
#include "KEXFile.h"

#include <atomic>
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
  unsigned char buffer[kBufferSize];
};

// Slot i holds the file whose handle has i in its low bits; the high bits count opens, so a
// closed handle does not reach a file opened later in the same slot. Slot 0 is never used,
// so no handle is 0. Opening and closing take the lock; the per-byte calls only load a slot.
std::atomic<OpenFile*> gSlots[kSlotCount];
std::mutex gSlotsLock;
unsigned int gOpenCount = 0;

OpenFile* Lookup(unsigned int iHandle)
{
  OpenFile* file = gSlots[iHandle & kSlotMask].load(std::memory_order_acquire);
  return (file && file->handle == iHandle && iHandle != 0) ? file : nullptr;
}

bool Register(OpenFile* ioFile)
{
  std::lock_guard<std::mutex> lock(gSlotsLock);
  for (unsigned int index = 1; index < kSlotCount; ++index)
  {
    if (gSlots[index].load(std::memory_order_relaxed) == nullptr)
    {
      ++gOpenCount;
      ioFile->handle = (gOpenCount << kSlotBits) | index;
      gSlots[index].store(ioFile, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void Unregister(OpenFile* iFile)
{
  std::lock_guard<std::mutex> lock(gSlotsLock);
  gSlots[iFile->handle & kSlotMask].store(nullptr, std::memory_order_release);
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

int KEXFRead(unsigned int iHandle, void* oBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (oDone) *oDone = 0;
  OpenFile* file = Lookup(iHandle);
  if (!file || file->writing || !oBuffer || !oDone) return 1;
  unsigned char* out = static_cast<unsigned char*>(oBuffer);
  if (iCount == 1 && file->position < file->end)
  {
    *out = file->buffer[file->position++];
    *oDone = 1;
    return 0;
  }
  unsigned int done = 0;
  while (done < iCount)
  {
    if (file->position == file->end && !RefillBuffer(*file)) break;
    const std::size_t available = file->end - file->position;
    const std::size_t wanted = iCount - done;
    const std::size_t count = available < wanted ? available : wanted;
    std::memcpy(out + done, file->buffer + file->position, count);
    file->position += count;
    done += static_cast<unsigned int>(count);
  }
  *oDone = done;
  return file->failed ? 1 : 0;
}

int KEXFWrite(unsigned int iHandle, const void* iBuffer, unsigned int iCount, unsigned int* oDone)
{
  if (oDone) *oDone = 0;
  OpenFile* file = Lookup(iHandle);
  if (!file || !file->writing || file->failed || !iBuffer || !oDone) return 1;
  const unsigned char* in = static_cast<const unsigned char*>(iBuffer);
  if (iCount == 1 && file->end < kBufferSize)
  {
    file->buffer[file->end++] = *in;
    *oDone = 1;
    return 0;
  }
  unsigned int done = 0;
  while (done < iCount)
  {
    if (file->end == kBufferSize && !FlushBuffer(*file))
    {
      *oDone = done;
      return 1;
    }
    const std::size_t room = kBufferSize - file->end;
    const std::size_t wanted = iCount - done;
    const std::size_t count = room < wanted ? room : wanted;
    std::memcpy(file->buffer + file->end, in + done, count);
    file->end += count;
    done += static_cast<unsigned int>(count);
  }
  *oDone = done;
  return 0;
}

int KEXFEof(unsigned int iHandle)
{
  OpenFile* file = Lookup(iHandle);
  if (!file || file->writing) return 0;
  if (file->position < file->end) return 1;
  return RefillBuffer(*file) ? 1 : 0;
}

int KEXFFlush(unsigned int iHandle)
{
  OpenFile* file = Lookup(iHandle);
  if (!file || !file->writing) return 1;
  return FlushBuffer(*file) ? 0 : 1;
}
