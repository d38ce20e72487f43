// The workflow's file operations below stats files: whole-file reads that never block on
// special files, complete writes, directory listings, and a memory file through which the
// library reads and writes bytes held in memory.
#ifndef KEXSTATS_WORKFLOW_FILES_H
#define KEXSTATS_WORKFLOW_FILES_H

#include "KEXStatsTreeOutcome.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
// The prefix of the baseline store's temporary files (see KEXStatsTreeBaselineStore.h).
extern const char* const kTemporaryPrefix;

// Reads the whole of a regular file once, without blocking on special files: Done with the
// bytes, Missing, or CannotRead (a FIFO, a directory or a device is refused unread; so is a
// symbolic link unless iFollowLink).
Outcome ReadRegularFile(const std::string& iPath, std::string& oBytes, bool iFollowLink = true);

// Writes all of iBytes to iDescriptor, again after an interrupted or partial write. False on
// failure, with errno saying why (EIO for a write that took nothing).
bool WriteAll(int iDescriptor, const char* iBytes, std::size_t iSize);
bool WriteAll(int iDescriptor, const std::string& iBytes);

// Reads the whole of the open regular file iDescriptor, from its start whatever its offset
// (which stays as it is), into oBytes; a file of iExpected bytes takes one read. False on
// failure, with errno saying why.
bool ReadAll(int iDescriptor, std::string& oBytes, std::size_t iExpected = 0);

// The names of the regular files in iDirectory, sorted, without the store's own temporary
// files. CannotRead, with the reason, when the directory cannot be listed.
Outcome ListRegularFiles(const std::string& iDirectory, std::vector<std::string>& oNames);

// True for names that stand for a file directly inside a directory: not empty, no slash,
// not "." or "..".
bool IsPlainFileName(const std::string& iName);

// True when both paths name one file: the same path once symbolic links, "." and ".." are
// resolved, or the same file on disk (a hard link). Paths of files that do not exist yet are
// compared through their directories.
bool AreSameFile(const std::string& iFirst, const std::string& iSecond);

// A file in memory (an anonymous memory file, one per thread, kept for all the thread's uses)
// that the library opens by Path() like any file, so that it reads bytes already in memory or
// writes a tree without touching the disk. Only one use at a time per thread. A process forked
// from one that had it makes a file of its own at its first use, so that the two never share.
class MemoryFile
{
public:
  // The thread's memory file; false from Usable() when the system gives none.
  static MemoryFile& OfThisThread();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();

  bool Usable() const { return mDescriptor >= 0; }
  // The path under which the library opens it.
  const std::string& Path() const { return mPath; }
  // Makes the file hold exactly iBytes; false on failure.
  bool Fill(const std::string& iBytes);
  // What the file holds now; false on failure.
  bool Read(std::string& oBytes);
  // Done with the file for now: what it holds is let go when it is big (over 1 MiB). A small
  // file's bytes stay until the next use, so that its pages are not given back and taken
  // again for every file.
  void Release();

private:
  MemoryFile() = default;
  // Opens the file of this process, closing one inherited from the parent of a fork.
  void OpenForThisProcess();
  int mDescriptor = -1;
  long mForks = 0; // forks counted when the file was made
  std::size_t mHeld = 0; // the bytes it holds at the most, as last filled or read
  std::string mPath;
};
} // namespace workflow
} // namespace kexstats

#endif
