// The baseline store: replacing a file with new bytes so that it is at every moment either the
// old file or the complete new one, through a checked temporary file beside it.
#ifndef KEXSTATS_WORKFLOW_BASELINE_STORE_H
#define KEXSTATS_WORKFLOW_BASELINE_STORE_H

#include "KEXStatsTreeOutcome.h"

#include <functional>
#include <string>

namespace kexstats
{
namespace workflow
{
// Decides whether staged bytes may replace the file: given the path of a file that holds them,
// and the bytes, Done to let them through, else why not.
using StageCheck = std::function<Outcome(const std::string& iPath, const std::string& iBytes)>;

enum class PromotionResult
{
  New,       // there was no file
  Changed,   // the file held other bytes
  Unchanged  // the file already holds these bytes; it is not rewritten
};

// A replacement prepared by StageFile: the bytes are in a temporary file beside the target,
// flushed to disk, read back identical and checked. Commit renames it over the target;
// otherwise the destructor removes it, and the target is left as it was.
class StagedFile
{
public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(StagedFile&& ioOther) noexcept;
  StagedFile& operator=(StagedFile&& ioOther) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // The file that Commit replaces: the path staged for, or the file a symbolic link there
  // points to.
  const std::string& Target() const { return mTarget; }
  PromotionResult Result() const { return mResult; }
  // Renames the temporary file over the target and flushes the directory (nothing to do when
  // Unchanged). Done, or CannotWrite; the target is then as it was.
  Outcome Commit();

private:
  friend Outcome StageFile(const std::string&, const std::string&, const StageCheck&, StagedFile&);
  void Discard();

  std::string mTarget;
  std::string mTemporary; // empty when there is nothing to rename
  PromotionResult mResult = PromotionResult::Unchanged;
};

// Prepares the replacement of the file at iPath by iBytes. A symbolic link there is followed
// to its final file, which is replaced in its own directory (so a file shared through a link
// stays shared); a link to a missing file is refused. The temporary file gets a short name
// (kTemporaryPrefix and six characters) in the target's directory, the target's permissions
// or 0666 less the umask, and is written, flushed, read back and compared with iBytes, then
// given to iCheck. Done with oStaged ready, else what failed (CannotWrite, CannotRead, or what
// iCheck gave); no temporary file is then left behind. Unchanged bytes are checked in the
// existing file and not staged. A directory that does not exist is not created.
Outcome StageFile(const std::string& iPath, const std::string& iBytes, const StageCheck& iCheck, StagedFile& oStaged);

// Removes the file at iPath (a symbolic link itself, not what it points to) and flushes its
// directory. Done, also when there was no such file, or CannotWrite.
Outcome RemoveFile(const std::string& iPath);

// Replaces the file at iPath with iBytes whole and atomically, with no check of the bytes (for
// reports). Done, or what failed.
Outcome ReplaceFile(const std::string& iPath, const std::string& iBytes);

// Makes a file that is written again at every run (a current stats file) hold iBytes: left as
// it is, time stamp included, when it holds them already (oResult Unchanged); otherwise
// replaced at once by a temporary file renamed over it, so that a reader never sees it half
// written, without flushing it to disk. Done, or CannotWrite when no temporary file can be made
// beside it (a directory that does not exist or cannot be written) or the rename fails; the
// file is then as it was. A path that is a symbolic link or not a regular file is left to the
// caller (CannotWrite, nothing done).
Outcome ReplaceUnflushed(const std::string& iPath, const std::string& iBytes, PromotionResult& oResult);
} // namespace workflow
} // namespace kexstats

#endif
