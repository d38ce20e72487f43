// Promotion of a current stats file to its baseline, the one way the testing companion's update
// modes, kexstats accept and kexstats review write baselines: current, staged, committed.
#ifndef KEXSTATS_WORKFLOW_PROMOTION_H
#define KEXSTATS_WORKFLOW_PROMOTION_H

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeOutcome.h"

#include <string>

namespace kexstats
{
namespace workflow
{
class Promotion
{
public:
  // Reads the current file at iCurrentPath once and stages exactly those bytes to replace the
  // baseline at iBaselinePath (see StageFile), checked there as a baseline candidate (see
  // CheckBaselineCandidate). Done, or: Missing or CannotRead for the current file;
  // NotStatsFile or Incomplete when it may not become a baseline (the outcome's path is then
  // iCurrentPath); CannotWrite when staging failed. Nothing is left behind on failure.
  Outcome Stage(const std::string& iCurrentPath, const std::string& iBaselinePath);
  // As Stage, for the baseline of iName in iBaselineDirectory under the variant iVariant: the
  // variant's file only when the current bytes differ from a generic baseline there; else the
  // generic baseline (written when there is none yet, Unchanged when it holds these bytes),
  // and Commit removes a variant file that would hide it (see VariantRemoved).
  Outcome StageFor(const std::string& iCurrentPath, const std::string& iBaselineDirectory, const std::string& iName,
                   const std::string& iVariant);
  // The same for iBytes, the current file's bytes as the caller wrote them, which the file at
  // iCurrentPath (named in outcomes) may no longer hold: another process may have written it
  // meanwhile.
  Outcome StageBytesFor(const std::string& iCurrentPath, const std::string& iBytes, const std::string& iBaselineDirectory,
                        const std::string& iName, const std::string& iVariant);
  // Replaces the baseline with the staged bytes (see StagedFile::Commit), then removes the
  // variant file made needless, if any.
  Outcome Commit();

  const std::string& CurrentPath() const { return mCurrentPath; }
  const std::string& BaselinePath() const { return mBaselinePath; }
  // The file replaced: the baseline path, or the file that a symbolic link there points to.
  const std::string& Target() const { return mStaged.Target(); }
  PromotionResult Result() const { return mStaged.Result(); }
  // The variant file that Commit removes; "" when none.
  const std::string& VariantRemoved() const { return mVariantRemoved; }

private:
  Outcome StageBytes(const std::string& iBytes);

  std::string mCurrentPath;
  std::string mBaselinePath;
  std::string mVariantRemoved;
  StagedFile mStaged;
};

// Stage and Commit in one.
Outcome Promote(const std::string& iCurrentPath, const std::string& iBaselinePath, PromotionResult& oResult);
} // namespace workflow
} // namespace kexstats

#endif
