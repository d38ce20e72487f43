// The baseline store: promoting the bytes of a current stats file to a baseline file so that
// the baseline is at every moment either the old file or the complete new one.
#ifndef KEXSTATS_DIFF_BASELINE_STORE_H
#define KEXSTATS_DIFF_BASELINE_STORE_H

#include <functional>
#include <string>
#include <vector>

namespace kexstats
{
// Decides whether a file may become a baseline: given the path of a file holding the bytes to
// promote, and those bytes, returns "" to let it through or the reason it is refused (one or
// more lines, each ending in a line feed).
using PromotionCheck = std::function<std::string(const std::string& iPath, const std::string& iBytes)>;

// The rules a file must meet to become a baseline, for every command and companion that
// promotes one: it is complete (see CheckCompleteStatsFile, whose reasons it gives): it reads
// as a stats file with the library, into a tree that writes the same bytes again. Further
// rules belong here. Redirects std::cout while it reads (see LoadTree).
std::string CheckBaselineCandidate(const std::string& iPath, const std::string& iBytes);

// Reads the whole of a regular file once, without blocking on special files. Returns "" on
// success, else what failed (a FIFO, a directory or a device is refused unread).
std::string ReadRegularFile(const std::string& iPath, std::string& oBytes);

// Writes all of iBytes to iDescriptor, again after an interrupted or partial write. False on
// failure, with errno saying why (EIO for a write that took nothing).
bool WriteAll(int iDescriptor, const std::string& iBytes);

// Reads the whole of the open regular file iDescriptor, from its start whatever its offset
// (which stays as it is), into oBytes. False on failure, with errno saying why.
bool ReadAll(int iDescriptor, std::string& oBytes);

enum class PromotionOutcome
{
  New,       // there was no baseline
  Changed,   // the baseline held other bytes
  Unchanged  // the baseline already holds these bytes; it is not rewritten
};

// A promotion prepared by StageBaseline: the bytes are in a temporary file beside the
// baseline, flushed to disk, read back identical and checked. Commit renames it over the
// baseline; otherwise the destructor removes it, and the baseline is left as it was.
class StagedBaseline
{
public:
  StagedBaseline() = default;
  ~StagedBaseline();
  StagedBaseline(StagedBaseline&& ioOther) noexcept;
  StagedBaseline& operator=(StagedBaseline&& ioOther) noexcept;
  StagedBaseline(const StagedBaseline&) = delete;
  StagedBaseline& operator=(const StagedBaseline&) = delete;

  // The file that Commit replaces: the baseline path, or the file a symbolic link there
  // points to.
  const std::string& Target() const { return mTarget; }
  PromotionOutcome Outcome() const { return mOutcome; }
  // Renames the temporary file over the target and flushes the directory (nothing to do when
  // Unchanged). Returns "" on success, else what failed; the target is then as it was.
  std::string Commit();

private:
  friend std::string StageBaseline(const std::string&, const std::string&, const PromotionCheck&, StagedBaseline&);
  void Discard();

  std::string mTarget;
  std::string mTemporary; // empty when there is nothing to rename
  PromotionOutcome mOutcome = PromotionOutcome::Unchanged;
};

// Prepares the promotion of iBytes to the baseline at iBaselinePath. A symbolic link there is
// followed to its final file, which is replaced in its own directory (so a baseline shared
// through a link stays shared); a link to a missing file is refused. The temporary file gets
// a short name (".kexstats-" and six characters) in the target's directory, the target's
// permissions or 0666 less the umask, and is written, flushed, read back and compared with
// iBytes, then given to iCheck. Returns "" with oStaged ready, else what failed; no temporary
// file is then left behind. Unchanged bytes are checked in the existing file and not staged.
// A directory that does not exist is not created.
std::string StageBaseline(const std::string& iBaselinePath, const std::string& iBytes, const PromotionCheck& iCheck,
                          StagedBaseline& oStaged);

// StageBaseline and Commit in one: "" with oOutcome set, or what failed.
std::string PromoteBaseline(const std::string& iBaselinePath, const std::string& iBytes, const PromotionCheck& iCheck,
                            PromotionOutcome& oOutcome);

// The names of the regular files in iDirectory, sorted, without the store's own temporary
// files. False, with a message in oError, when the directory cannot be listed.
bool ListRegularFiles(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError);

// True for names that stand for a file directly inside a directory: not empty, no slash,
// not "." or "..".
bool IsPlainFileName(const std::string& iName);
} // namespace kexstats

#endif
