// Whole-file reads and writes, directory listings and the per-thread memory file.
#include "KEXStatsTreeFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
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
  std::size_t written = 0;
  while (written < iBytes.size())
  {
    const ssize_t step = ::write(iDescriptor, iBytes.data() + written, iBytes.size() - written);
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

bool ReadAll(int iDescriptor, std::string& oBytes)
{
  oBytes.clear();
  char buffer[65536];
  off_t offset = 0;
  for (;;)
  {
    const ssize_t got = ::pread(iDescriptor, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    oBytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

Outcome ReadRegularFile(const std::string& iPath, std::string& oBytes)
{
  oBytes.clear();
  // Non-blocking, so that opening a FIFO nobody writes returns at once.
  const int descriptor = ::open(iPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return CannotRead(iPath, "cannot open", errno);
  struct stat status;
  Outcome outcome;
  if (::fstat(descriptor, &status) != 0)
    outcome = CannotRead(iPath, "cannot look at", errno);
  else if (!S_ISREG(status.st_mode))
    outcome = Outcome::Failure(OutcomeKind::CannotRead, iPath, iPath + " is not a regular file");
  else if (!ReadAll(descriptor, oBytes))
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
  if (Resolved(iFirst) == Resolved(iSecond)) return true;
  std::error_code failure;
  return std::filesystem::equivalent(iFirst, iSecond, failure) && !failure;
}

MemoryFile& MemoryFile::OfThisThread()
{
  thread_local MemoryFile file;
  if (file.mProcess != ::getpid()) file.OpenForThisProcess();
  return file;
}

void MemoryFile::OpenForThisProcess()
{
  if (mDescriptor >= 0) ::close(mDescriptor);
  mProcess = ::getpid();
  mDescriptor = ::memfd_create("kexstats-memory", MFD_CLOEXEC);
  mPath = mDescriptor >= 0 ? "/proc/self/fd/" + std::to_string(mDescriptor) : std::string();
}

MemoryFile::~MemoryFile()
{
  if (mDescriptor >= 0) ::close(mDescriptor);
}

bool MemoryFile::Fill(const std::string& iBytes)
{
  return Usable() && ::ftruncate(mDescriptor, 0) == 0 && ::lseek(mDescriptor, 0, SEEK_SET) == 0 && WriteAll(mDescriptor, iBytes);
}

bool MemoryFile::Read(std::string& oBytes) const
{
  return Usable() && ReadAll(mDescriptor, oBytes);
}
} // namespace workflow
} // namespace kexstats
