// File handling of "kexstats accept": whole-file reads, directory listing and the atomic
// replacement of a baseline file.
#include "Accept.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kexstats
{
namespace
{
// Shared by ReplaceFileAtomically, which starts its temporary names with it, and ListRegularFiles,
// which leaves such names out, so the two stay in step.
const char* const kTemporaryPrefix = ".kexstats-";

// Reads errno, so it has to run before another system call, such as close or unlink, can overwrite
// the cause.
std::string ErrnoText(const std::string& iWhat)
{
  return iWhat + ": " + std::strerror(errno);
}

mode_t ModeForNewFile(const std::string& iTarget)
{
  struct stat existing;
  // The mask drops the file type bits: 0100644 becomes 0644.
  if (::stat(iTarget.c_str(), &existing) == 0) return existing.st_mode & 07777;
  // The umask can only be read by setting it, so it is put back at once. With 022 the result is
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int iDescriptor, const std::string& iBytes)
{
  std::size_t written = 0;
  // One write may take only part of the bytes, so each round goes on from the count so far. Empty
  // content succeeds without a write.
  while (written < iBytes.size())
  {
    const ssize_t step = ::write(iDescriptor, iBytes.data() + written, iBytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return false;
    written += static_cast<std::size_t>(step);
  }
  return true;
}

// Fills the open temporary file, flushes it to disk and closes it; the error text or "".
std::string FillAndClose(int iDescriptor, const std::string& iBytes, mode_t iMode, const std::string& iTemporary)
{
  std::string error;
  // mkstemp creates the file with mode 0600, hence the fchmod, which the umask does not affect.
  // The fsync comes last to cover both bytes and mode.
  if (!WriteAll(iDescriptor, iBytes))
    error = ErrnoText("cannot write " + iTemporary);
  else if (::fchmod(iDescriptor, iMode) != 0)
    error = ErrnoText("cannot set the permissions of " + iTemporary);
  else if (::fsync(iDescriptor) != 0)
    error = ErrnoText("cannot flush " + iTemporary);
  // Closes after a failure too, but the first error is the one kept.
  if (::close(iDescriptor) != 0 && error.empty()) error = ErrnoText("cannot close " + iTemporary);
  return error;
}
// Makes the rename itself durable. A failure here leaves a complete file, old or new, in place,
// so it is not reported.
void FlushDirectory(const std::string& iDirectory)
{
  const int descriptor = ::open(iDirectory.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}
} // namespace

std::string ReplaceFileAtomically(const std::string& iTarget, const std::string& iBytes)
{
  const std::filesystem::path target(iTarget);
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // The temporary sits in the target's directory because rename cannot cross file systems. For
  // "base/a.stats" the template is "base/.kexstats-a.stats.XXXXXX", and mkstemp writes the final
  // name into this string.
  std::string temporary = (directory / (kTemporaryPrefix + target.filename().string() + ".XXXXXX")).string();
  const mode_t mode = ModeForNewFile(iTarget);
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return ErrnoText("cannot create a temporary file in " + directory.string());
  std::string error = FillAndClose(descriptor, iBytes, mode, temporary);
  // Reached only once the bytes are flushed, so the target's name never leads to a partly written
  // file.
  if (error.empty() && std::rename(temporary.c_str(), iTarget.c_str()) != 0)
    error = ErrnoText("cannot rename " + temporary + " to " + iTarget);
  if (!error.empty())
    ::unlink(temporary.c_str());
  else
    FlushDirectory(directory.string());
  return error;
}

bool ReadWholeFile(const std::string& iPath, std::string& oBytes)
{
  std::ifstream in(iPath, std::ios::binary);
  if (!in) return false;
  oBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool ListRegularFiles(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError)
{
  std::error_code failure;
  std::filesystem::directory_iterator entries(iDirectory, failure);
  if (failure)
  {
    oError = "cannot list " + iDirectory + ": " + failure.message();
    return false;
  }
  for (const std::filesystem::directory_entry& entry : entries)
  {
    const std::string name = entry.path().filename().string();
    // A symbolic link to a regular file counts. An entry whose status cannot be read is left out.
    if (entry.is_regular_file(failure) && name.compare(0, std::strlen(kTemporaryPrefix), kTemporaryPrefix) != 0)
      oNames.push_back(name);
  }
  std::sort(oNames.begin(), oNames.end());
  return true;
}

bool IsPlainFileName(const std::string& iName)
{
  // "a.stats" passes; "sub/a.stats" does not.
  return !iName.empty() && iName != "." && iName != ".." && iName.find('/') == std::string::npos;
}
} // namespace kexstats
