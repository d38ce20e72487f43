// The baseline store: whole-file reads that never block, and atomic replacement of a baseline
// through a checked temporary file beside it.
#include "KEXStatsTreeBaselineStore.h"

#include "KEXStatsTreeCompleteFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kexstats
{
namespace
{
// CreateTemporary starts its names with this and ListRegularFiles skips names that start with it,
// so a temporary file left by a killed process is not listed as a baseline.
const char* const kTemporaryPrefix = ".kexstats-";

// The default argument is evaluated at each call, so the text describes the errno of that moment:
// call this before any other call that may change errno.
std::string ErrnoText(const std::string& iWhat, int iError = errno)
{
  return iWhat + ": " + std::strerror(iError);
}

// "dir/a.stats" gives "dir" and a bare "a.stats" gives ".", so the result can be opened or
// prefixed to a name.
std::string DirectoryOf(const std::string& iPath)
{
  const std::filesystem::path path(iPath);
  return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

// The file that a promotion to iBaselinePath replaces: the path itself, or the final file of
// a symbolic link there. oExists tells whether that file exists; "" or why it cannot be used.
std::string ResolveTarget(const std::string& iBaselinePath, std::string& oTarget, bool& oExists)
{
  struct stat status;
  oTarget = iBaselinePath;
  oExists = false;
  // lstat looks at a link itself, not at what it points to. A path with nothing there is no error:
  // the promotion then creates a new file under that name.
  if (::lstat(iBaselinePath.c_str(), &status) != 0)
    return errno == ENOENT ? std::string() : ErrnoText("cannot look at " + iBaselinePath);
  if (S_ISLNK(status.st_mode))
  {
    std::error_code failure;
    // Following the link to its final file makes the later rename replace that file and keep the
    // link. A dangling link fails here.
    const std::filesystem::path target = std::filesystem::canonical(iBaselinePath, failure);
    if (failure) return iBaselinePath + " is a symbolic link to a file that cannot be reached: " + failure.message();
    oTarget = target.string();
    if (::stat(oTarget.c_str(), &status) != 0) return ErrnoText("cannot look at " + oTarget);
  }
  // By now status describes the final file, link or not. A directory, FIFO or device is refused,
  // since a rename could put a regular file in its place.
  if (!S_ISREG(status.st_mode)) return oTarget + " is not a regular file";
  oExists = true;
  return std::string();
}

std::string RandomSuffix()
{
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator per thread needs no lock. Two equal suffixes do no harm, as CreateTemporary
  // tries again when the name is taken.
  thread_local std::mt19937_64 generator(std::random_device{}() ^ static_cast<unsigned long>(::getpid()));
  std::string suffix(6, 'x');
  for (char& letter : suffix) letter = kLetters[generator() % (sizeof kLetters - 1)];
  return suffix;
}

// Creates a new temporary file in iDirectory (the umask applies to its permissions).
int CreateTemporary(const std::string& iDirectory, std::string& oPath)
{
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    oPath = iDirectory + "/" + kTemporaryPrefix + RandomSuffix();
    // O_EXCL makes the open fail when the name exists, so no other file is overwritten. That
    // failure alone leads to another name; others, such as a missing directory, return at once
    // with errno set.
    const int descriptor = ::open(oPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Fills the open temporary file, gives it the old target's permissions, flushes it to disk
// and closes it; the error text or "".
std::string FillAndClose(int iDescriptor, const std::string& iBytes, const std::string& iTarget, bool iTargetExists,
                         const std::string& iTemporary)
{
  std::string error;
  struct stat old;
  // The first step that fails sets the error and skips the rest. The flush comes before the rename
  // in Commit, so that after a crash the target's name does not stand for data that never reached
  // the disk.
  if (!WriteAll(iDescriptor, iBytes))
    error = ErrnoText("cannot write " + iTemporary);
  else if (iTargetExists && ::stat(iTarget.c_str(), &old) == 0 && ::fchmod(iDescriptor, old.st_mode & 07777) != 0)
    error = ErrnoText("cannot set the permissions of " + iTemporary);
  else if (::fsync(iDescriptor) != 0)
    error = ErrnoText("cannot flush " + iTemporary);
  // The descriptor is closed on every path, but an earlier error is the one reported.
  if (::close(iDescriptor) != 0 && error.empty()) error = ErrnoText("cannot close " + iTemporary);
  return error;
}

// Writes, flushes, reads back and checks the temporary file; "" or what failed.
std::string FillAndVerify(int iDescriptor, const std::string& iBytes, const std::string& iTarget, bool iTargetExists,
                          const std::string& iTemporary, const PromotionCheck& iCheck)
{
  std::string error = FillAndClose(iDescriptor, iBytes, iTarget, iTargetExists, iTemporary);
  if (!error.empty()) return error;
  std::string readBack;
  error = ReadRegularFile(iTemporary, readBack);
  if (!error.empty()) return error;
  if (readBack != iBytes) return iTemporary + " did not read back as written";
  return iCheck(iTemporary, iBytes);
}

// Makes a rename durable. A failure here leaves a complete file, old or new, in place, so it
// is not reported.
void FlushDirectory(const std::string& iDirectory)
{
  const int descriptor = ::open(iDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}
} // namespace

std::string CheckBaselineCandidate(const std::string& iPath, const std::string& iBytes)
{
  // The tree is loaded from iPath and its written form compared with iBytes, so both must hold the
  // same content.
  return CheckCompleteStatsFile(iPath, iBytes);
}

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
      // A write that returns 0 sets no errno, so one is given here for the caller's error text;
      // going on could loop forever.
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
    // Reading at an explicit offset starts at byte 0 wherever the descriptor stands and does not
    // move it, so a descriptor kept open can be read whole again and again. A file of 70000 bytes
    // comes as 65536, then 4464, then 0, which ends the loop.
    const ssize_t got = ::pread(iDescriptor, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    oBytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

std::string ReadRegularFile(const std::string& iPath, std::string& oBytes)
{
  // Non-blocking, so that opening a FIFO nobody writes returns at once.
  const int descriptor = ::open(iPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return ErrnoText("cannot open " + iPath);
  struct stat status;
  std::string error;
  // The open descriptor is examined, not the path, so the file checked is the file read even if
  // the path is replaced meanwhile.
  if (::fstat(descriptor, &status) != 0)
    error = ErrnoText("cannot look at " + iPath);
  else if (!S_ISREG(status.st_mode))
    error = iPath + " is not a regular file";
  oBytes.clear();
  if (error.empty() && !ReadAll(descriptor, oBytes)) error = ErrnoText("cannot read " + iPath);
  ::close(descriptor);
  return error;
}

StagedBaseline::~StagedBaseline()
{
  Discard();
}

StagedBaseline::StagedBaseline(StagedBaseline&& ioOther) noexcept
  : mTarget(std::move(ioOther.mTarget)), mTemporary(std::move(ioOther.mTemporary)), mOutcome(ioOther.mOutcome)
{
  // A moved-from string may keep its text, and two objects holding the same name would both unlink
  // it.
  ioOther.mTemporary.clear();
}

StagedBaseline& StagedBaseline::operator=(StagedBaseline&& ioOther) noexcept
{
  if (this != &ioOther)
  {
    // The file staged here so far is removed before its name is overwritten. Without the
    // self-assignment test, this would delete the very file being kept.
    Discard();
    mTarget = std::move(ioOther.mTarget);
    mTemporary = std::move(ioOther.mTemporary);
    mOutcome = ioOther.mOutcome;
    ioOther.mTemporary.clear();
  }
  return *this;
}

void StagedBaseline::Discard()
{
  if (!mTemporary.empty()) ::unlink(mTemporary.c_str());
  mTemporary.clear();
}

std::string StagedBaseline::Commit()
{
  // Nothing is staged when the target already held the same bytes, or after an earlier Commit or
  // Discard; that counts as success.
  if (mTemporary.empty()) return std::string();
  if (std::rename(mTemporary.c_str(), mTarget.c_str()) != 0)
  {
    // The text is built before Discard, which clears mTemporary and may change errno.
    const std::string error = ErrnoText("cannot rename " + mTemporary + " to " + mTarget);
    Discard();
    return error;
  }
  // The name no longer belongs to this object, so the destructor must not unlink it.
  mTemporary.clear();
  FlushDirectory(DirectoryOf(mTarget));
  return std::string();
}

std::string StageBaseline(const std::string& iBaselinePath, const std::string& iBytes, const PromotionCheck& iCheck,
                          StagedBaseline& oStaged)
{
  // Work goes on in a local object, so oStaged changes on success alone and each error return
  // cleans up through the destructor.
  StagedBaseline staged;
  bool exists = false;
  std::string error = ResolveTarget(iBaselinePath, staged.mTarget, exists);
  if (!error.empty()) return error;
  std::string old;
  // Equal bytes need no new file, yet they are still checked, as the file in place may itself be
  // incomplete. An old file that cannot be read is handled as one that differs.
  if (exists && ReadRegularFile(staged.mTarget, old).empty() && old == iBytes)
  {
    error = iCheck(staged.mTarget, iBytes);
    if (!error.empty()) return error;
    staged.mOutcome = PromotionOutcome::Unchanged;
    oStaged = std::move(staged);
    return std::string();
  }
  const std::string directory = DirectoryOf(staged.mTarget);
  const int descriptor = CreateTemporary(directory, staged.mTemporary);
  if (descriptor < 0)
  {
    error = ErrnoText("cannot create a temporary file in " + directory);
    // The last name tried may be another process's file, so it is forgotten before the destructor
    // could unlink it.
    staged.mTemporary.clear();
    return error;
  }
  error = FillAndVerify(descriptor, iBytes, staged.mTarget, exists, staged.mTemporary, iCheck);
  if (!error.empty()) return error; // staged's destructor removes the temporary file
  staged.mOutcome = exists ? PromotionOutcome::Changed : PromotionOutcome::New;
  oStaged = std::move(staged);
  return std::string();
}

std::string PromoteBaseline(const std::string& iBaselinePath, const std::string& iBytes, const PromotionCheck& iCheck,
                            PromotionOutcome& oOutcome)
{
  StagedBaseline staged;
  std::string error = StageBaseline(iBaselinePath, iBytes, iCheck, staged);
  if (error.empty()) error = staged.Commit();
  // oOutcome is left as it was when staging or the rename fails.
  if (error.empty()) oOutcome = staged.Outcome();
  return error;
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
    // A link to a regular file counts as one; an entry whose type cannot be found out is skipped.
    if (entry.is_regular_file(failure) && name.compare(0, std::strlen(kTemporaryPrefix), kTemporaryPrefix) != 0)
      oNames.push_back(name);
  }
  // Directory order is unspecified, so sorting makes the result repeatable. Names already in
  // oNames are kept and sorted along.
  std::sort(oNames.begin(), oNames.end());
  return true;
}

bool IsPlainFileName(const std::string& iName)
{
  // A name that passes stays inside the directory it is appended to: "a/b" and ".." fail, "..a"
  // passes.
  return !iName.empty() && iName != "." && iName != ".." && iName.find('/') == std::string::npos;
}
} // namespace kexstats
