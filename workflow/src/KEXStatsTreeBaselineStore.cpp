// The baseline store: atomic replacement of a file through a checked temporary file beside it.
#include "KEXStatsTreeBaselineStore.h"

#include "KEXStatsTreeFiles.h"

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
namespace workflow
{
namespace
{
// The default argument reads errno at each call, so a caller must build the failure before another
// system call can overwrite the error.
Outcome WriteFailure(const std::string& iPath, const std::string& iWhat, int iError = errno)
{
  return Outcome::Failure(OutcomeKind::CannotWrite, iPath, iWhat + ": " + std::strerror(iError));
}

// A bare name such as part.stats has no parent path and gives ".", so the result can be opened as
// a directory or have "/" and a name put behind it.
std::string DirectoryOf(const std::string& iPath)
{
  const std::filesystem::path path(iPath);
  return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

// The file that a replacement of iPath replaces: the path itself, or the final file of a
// symbolic link there. oExists tells whether that file exists.
Outcome ResolveTarget(const std::string& iPath, std::string& oTarget, bool& oExists)
{
  struct stat status;
  oTarget = iPath;
  oExists = false;
  // lstat looks at a link itself, so a dangling link passes here and fails below instead of
  // counting as a new file. ENOENT is a success with oExists false.
  if (::lstat(iPath.c_str(), &status) != 0)
    return errno == ENOENT ? Outcome() : WriteFailure(iPath, "cannot look at " + iPath);
  if (S_ISLNK(status.st_mode))
  {
    std::error_code failure;
    const std::filesystem::path target = std::filesystem::canonical(iPath, failure);
    if (failure)
      return Outcome::Failure(OutcomeKind::CannotWrite, iPath,
                              iPath + " is a symbolic link to a file that cannot be reached: " + failure.message());
    oTarget = target.string();
    // status still describes the link, so it is filled again from the final file before the
    // regular-file test.
    if (::stat(oTarget.c_str(), &status) != 0) return WriteFailure(oTarget, "cannot look at " + oTarget);
  }
  if (!S_ISREG(status.st_mode)) return Outcome::Failure(OutcomeKind::CannotWrite, oTarget, oTarget + " is not a regular file");
  oExists = true;
  return Outcome();
}

std::string RandomSuffix()
{
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator per thread needs no lock. A forked child inherits its state and may repeat
  // names; O_EXCL in CreateTemporary settles such clashes.
  thread_local std::mt19937_64 generator(std::random_device{}() ^ static_cast<unsigned long>(::getpid()));
  std::string suffix(6, 'x');
  // sizeof counts the terminating null, so subtracting 1 leaves indices 0 to 61 for the 62 letters
  // and digits.
  for (char& letter : suffix) letter = kLetters[generator() % (sizeof kLetters - 1)];
  return suffix;
}

// Creates a new temporary file in iDirectory (the umask applies to its permissions).
int CreateTemporary(const std::string& iDirectory, std::string& oPath)
{
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    oPath = iDirectory + "/" + kTemporaryPrefix + RandomSuffix();
    const int descriptor = ::open(oPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name clash is worth another try. Another error returns at once, with errno kept for
    // the caller's message.
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Fills the open temporary file, gives it the old target's permissions, flushes it to disk
// and closes it.
Outcome FillAndClose(int iDescriptor, const std::string& iBytes, const std::string& iTarget, bool iTargetExists,
                     const std::string& iTemporary)
{
  Outcome outcome;
  struct stat old;
  // The steps form one chain, so the first failure skips the rest. The umask does not reduce what
  // fchmod sets, and the mask 07777 drops the file type bits: 0100644 becomes 0644.
  if (!WriteAll(iDescriptor, iBytes))
    outcome = WriteFailure(iTemporary, "cannot write " + iTemporary);
  else if (iTargetExists && ::stat(iTarget.c_str(), &old) == 0 && ::fchmod(iDescriptor, old.st_mode & 07777) != 0)
    outcome = WriteFailure(iTemporary, "cannot set the permissions of " + iTemporary);
  else if (::fsync(iDescriptor) != 0)
    outcome = WriteFailure(iTemporary, "cannot flush " + iTemporary);
  // The descriptor is closed whether or not a step failed. A close error is reported only when
  // nothing failed earlier, so the first cause survives.
  if (::close(iDescriptor) != 0 && outcome.Ok()) outcome = WriteFailure(iTemporary, "cannot close " + iTemporary);
  return outcome;
}

// Writes, flushes, reads back and checks the temporary file.
Outcome FillAndVerify(int iDescriptor, const std::string& iBytes, const std::string& iTarget, bool iTargetExists,
                      const std::string& iTemporary, const StageCheck& iCheck)
{
  Outcome outcome = FillAndClose(iDescriptor, iBytes, iTarget, iTargetExists, iTemporary);
  if (!outcome.Ok()) return outcome;
  std::string readBack;
  outcome = ReadRegularFile(iTemporary, readBack);
  if (!outcome.Ok()) return outcome;
  if (readBack != iBytes)
    return Outcome::Failure(OutcomeKind::CannotWrite, iTemporary, iTemporary + " did not read back as written");
  // The caller's check comes last, once the file is known to hold iBytes, and its outcome decides
  // whether the file can be staged.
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

StagedFile::~StagedFile()
{
  Discard();
}

StagedFile::StagedFile(StagedFile&& ioOther) noexcept
  : mTarget(std::move(ioOther.mTarget)), mTemporary(std::move(ioOther.mTemporary)), mResult(ioOther.mResult)
{
  // A moved-from string has an unspecified value. Without the clear, both objects could name the
  // file and the source's destructor would unlink it.
  ioOther.mTemporary.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& ioOther) noexcept
{
  if (this != &ioOther)
  {
    // The file already held goes first, or it would stay on disk with no owner.
    Discard();
    mTarget = std::move(ioOther.mTarget);
    mTemporary = std::move(ioOther.mTemporary);
    mResult = ioOther.mResult;
    ioOther.mTemporary.clear();
  }
  return *this;
}

void StagedFile::Discard()
{
  if (!mTemporary.empty()) ::unlink(mTemporary.c_str());
  mTemporary.clear();
}

Outcome StagedFile::Commit()
{
  // An empty mTemporary means that nothing waits to be renamed, as after an Unchanged staging or
  // an earlier Commit.
  if (mTemporary.empty()) return Outcome();
  if (std::rename(mTemporary.c_str(), mTarget.c_str()) != 0)
  {
    // Built before Discard, which clears the name used in the message and whose unlink could
    // change errno.
    const Outcome failure = WriteFailure(mTarget, "cannot rename " + mTemporary + " to " + mTarget);
    Discard();
    return failure;
  }
  // The rename used up the temporary name, so the destructor must have nothing left to unlink.
  mTemporary.clear();
  FlushDirectory(DirectoryOf(mTarget));
  return Outcome();
}

// The target is not modified here; that is left to Commit. oStaged is assigned only on success, so
// after a failure it still holds what it held before.
Outcome StageFile(const std::string& iPath, const std::string& iBytes, const StageCheck& iCheck, StagedFile& oStaged)
{
  StagedFile staged;
  bool exists = false;
  Outcome outcome = ResolveTarget(iPath, staged.mTarget, exists);
  if (!outcome.Ok()) return outcome;
  std::string old;
  if (exists && ReadRegularFile(staged.mTarget, old).Ok() && old == iBytes)
  {
    // Bytes already in place must still pass the check. No temporary file is made, so a later
    // Commit does nothing.
    outcome = iCheck(staged.mTarget, iBytes);
    if (!outcome.Ok()) return outcome;
    staged.mResult = PromotionResult::Unchanged;
    oStaged = std::move(staged);
    return Outcome();
  }
  // The directory is that of the resolved target, not of iPath: a rename cannot cross file
  // systems, and a link at iPath stays a link.
  const std::string directory = DirectoryOf(staged.mTarget);
  const int descriptor = CreateTemporary(directory, staged.mTemporary);
  if (descriptor < 0)
  {
    outcome = WriteFailure(directory, "cannot create a temporary file in " + directory);
    // mTemporary holds the last name tried, which after repeated clashes is a file made by someone
    // else. Clearing it keeps the destructor from unlinking that file.
    staged.mTemporary.clear();
    return outcome;
  }
  outcome = FillAndVerify(descriptor, iBytes, staged.mTarget, exists, staged.mTemporary, iCheck);
  if (!outcome.Ok()) return outcome; // staged's destructor removes the temporary file
  staged.mResult = exists ? PromotionResult::Changed : PromotionResult::New;
  oStaged = std::move(staged);
  return Outcome();
}

Outcome RemoveFile(const std::string& iPath)
{
  // A file that is already gone counts as removed.
  if (::unlink(iPath.c_str()) != 0 && errno != ENOENT) return WriteFailure(iPath, "cannot remove " + iPath);
  FlushDirectory(DirectoryOf(iPath));
  return Outcome();
}

Outcome ReplaceUnflushed(const std::string& iPath, const std::string& iBytes, PromotionResult& oResult)
{
  std::string old;
  // Unlike StageFile, this does not follow a link at iPath: the read fails, the link counts as
  // existing, and the regular-file test below refuses it.
  const Outcome read = ReadRegularFile(iPath, old, false);
  if (read.Ok() && old == iBytes)
  {
    oResult = PromotionResult::Unchanged;
    return Outcome();
  }
  struct stat status;
  const bool exists = read.kind != OutcomeKind::Missing;
  if (exists && (::lstat(iPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)))
    return Outcome::Failure(OutcomeKind::CannotWrite, iPath, iPath + " is not a regular file");
  const std::string directory = DirectoryOf(iPath);
  std::string temporary;
  const int descriptor = CreateTemporary(directory, temporary);
  if (descriptor < 0) return WriteFailure(directory, "cannot create a temporary file in " + directory);
  Outcome outcome;
  // status was filled only when the file exists, so exists must be tested before its mode is used.
  if (!WriteAll(descriptor, iBytes) || (exists && ::fchmod(descriptor, status.st_mode & 07777) != 0))
    outcome = WriteFailure(temporary, "cannot write " + temporary);
  if (::close(descriptor) != 0 && outcome.Ok()) outcome = WriteFailure(temporary, "cannot close " + temporary);
  if (outcome.Ok() && std::rename(temporary.c_str(), iPath.c_str()) != 0)
    outcome = WriteFailure(iPath, "cannot rename " + temporary + " to " + iPath);
  if (!outcome.Ok())
  {
    ::unlink(temporary.c_str());
    return outcome;
  }
  oResult = exists ? PromotionResult::Changed : PromotionResult::New;
  return Outcome();
}

Outcome ReplaceFile(const std::string& iPath, const std::string& iBytes)
{
  StagedFile staged;
  const Outcome outcome = StageFile(iPath, iBytes, [](const std::string&, const std::string&) { return Outcome(); }, staged);
  return outcome.Ok() ? staged.Commit() : outcome;
}
} // namespace workflow
} // namespace kexstats
