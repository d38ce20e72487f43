// Whole-file reads and writes, directory listings and the per-thread memory file.
#include "KEXStatsTreeFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kexstats
{
namespace workflow
{
const char* const kTemporaryPrefix = ".kexstats-";

namespace
{
Outcome CannotRead(const std::string& iPath, const std::string& iWhat, int iError)
{
  // A path through a file that is no directory names no file either.
  const bool missing = iError == ENOENT || iError == ENOTDIR;
  return Outcome::Failure(missing ? OutcomeKind::Missing : OutcomeKind::CannotRead, iPath,
                          iWhat + " " + iPath + ": " + std::strerror(iError));
}
} // namespace

bool WriteAll(int iDescriptor, const std::string& iBytes)
{
  return WriteAll(iDescriptor, iBytes.data(), iBytes.size());
}

bool WriteAll(int iDescriptor, const char* iBytes, std::size_t iSize)
{
  std::size_t written = 0;
  while (written < iSize)
  {
    const ssize_t step = ::write(iDescriptor, iBytes + written, iSize - written);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return false;
    if (step == 0)
    {
      errno = EIO;
      return false;
    }
    written += static_cast<std::size_t>(step);
  }
  return true;
}

bool ReadAll(int iDescriptor, std::string& oBytes, std::size_t iExpected)
{
  oBytes.clear();
  // A read of a regular file that gives fewer bytes than asked for has met its end, so a file
  // of the size expected takes one read.
  std::size_t asked = iExpected + 1;
  for (;;)
  {
    const std::size_t held = oBytes.size();
    oBytes.resize(held + asked);
    const ssize_t got = ::pread(iDescriptor, &oBytes[held], asked, static_cast<off_t>(held));
    oBytes.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < asked) return true;
    asked = std::size_t(1) << 16;
  }
}

Outcome ReadRegularFile(const std::string& iPath, std::string& oBytes, bool iFollowLink)
{
  oBytes.clear();
  // Non-blocking, so that opening a FIFO nobody writes returns at once.
  const int descriptor = ::open(iPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (iFollowLink ? 0 : O_NOFOLLOW));
  if (descriptor < 0 && errno == ELOOP && !iFollowLink)
    return Outcome::Failure(OutcomeKind::CannotRead, iPath, iPath + " is a symbolic link");
  if (descriptor < 0) return CannotRead(iPath, "cannot open", errno);
  struct stat status;
  Outcome outcome;
  if (::fstat(descriptor, &status) != 0)
    outcome = CannotRead(iPath, "cannot look at", errno);
  else if (!S_ISREG(status.st_mode))
    outcome = Outcome::Failure(OutcomeKind::CannotRead, iPath, iPath + " is not a regular file");
  else if (!ReadAll(descriptor, oBytes, static_cast<std::size_t>(status.st_size)))
    outcome = CannotRead(iPath, "cannot read", errno);
  ::close(descriptor);
  return outcome;
}

Outcome ListRegularFiles(const std::string& iDirectory, std::vector<std::string>& oNames)
{
  std::error_code failure;
  std::filesystem::directory_iterator entries(iDirectory, failure);
  if (failure) return Outcome::Failure(OutcomeKind::CannotRead, iDirectory, "cannot list " + iDirectory + ": " + failure.message());
  for (const std::filesystem::directory_entry& entry : entries)
  {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(failure) && name.compare(0, std::strlen(kTemporaryPrefix), kTemporaryPrefix) != 0)
      oNames.push_back(name);
  }
  std::sort(oNames.begin(), oNames.end());
  return Outcome();
}

bool IsPlainFileName(const std::string& iName)
{
  return !iName.empty() && iName != "." && iName != ".." && iName.find('/') == std::string::npos;
}

namespace
{
// The path with symbolic links, "." and ".." resolved as far as it exists, absolute.
std::filesystem::path Resolved(const std::string& iPath)
{
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(iPath, failure);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, failure);
  return failure ? absolute.lexically_normal() : resolved;
}
} // namespace

bool AreSameFile(const std::string& iFirst, const std::string& iSecond)
{
  // Two files that exist are one exactly when they are one inode, whatever names lead there.
  struct stat first, second;
  if (::stat(iFirst.c_str(), &first) == 0 && ::stat(iSecond.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (Resolved(iFirst) == Resolved(iSecond)) return true;
  std::error_code failure;
  return std::filesystem::equivalent(iFirst, iSecond, failure) && !failure;
}

namespace
{
// Counts the forks of this process's line: a memory file made before the last one is a
// parent's. Counted in the child, with no system call per use.
std::atomic<long> gForks{0};

void CountFork()
{
  gForks.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

MemoryFile& MemoryFile::OfThisThread()
{
  static const int kCounting = ::pthread_atfork(nullptr, nullptr, CountFork);
  (void)kCounting;
  thread_local MemoryFile file;
  if (file.mDescriptor < 0 || file.mForks != gForks.load(std::memory_order_relaxed)) file.OpenForThisProcess();
  return file;
}

void MemoryFile::OpenForThisProcess()
{
  if (mDescriptor >= 0) ::close(mDescriptor);
  mForks = gForks.load(std::memory_order_relaxed);
  mDescriptor = ::memfd_create("kexstats-memory", MFD_CLOEXEC);
  mPath = mDescriptor >= 0 ? "/proc/self/fd/" + std::to_string(mDescriptor) : std::string();
}

MemoryFile::~MemoryFile()
{
  if (mDescriptor >= 0) ::close(mDescriptor);
}

bool MemoryFile::Fill(const std::string& iBytes)
{
  if (!Usable()) return false;
  for (std::size_t written = 0; written < iBytes.size();)
  {
    const ssize_t step = ::pwrite(mDescriptor, iBytes.data() + written, iBytes.size() - written, static_cast<off_t>(written));
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return false;
    written += static_cast<std::size_t>(step);
  }
  mHeld = std::max(mHeld, iBytes.size());
  return ::ftruncate(mDescriptor, static_cast<off_t>(iBytes.size())) == 0;
}

bool MemoryFile::Read(std::string& oBytes)
{
  // Asking for as much as it has held at the most, a page at least, usually takes one read.
  if (!Usable() || !ReadAll(mDescriptor, oBytes, std::max<std::size_t>(mHeld, 4096))) return false;
  mHeld = std::max(mHeld, oBytes.size());
  return true;
}

void MemoryFile::Release()
{
  if (mHeld > (std::size_t(1) << 20) && ::ftruncate(mDescriptor, 0) == 0) mHeld = 0;
}
} // namespace workflow
} // namespace kexstats
