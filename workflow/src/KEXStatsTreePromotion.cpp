// Promotion of a current stats file: its bytes read once, checked and staged, then committed.
#include "KEXStatsTreePromotion.h"

#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeVariants.h"

namespace kexstats
{
namespace workflow
{
Outcome Promotion::Stage(const std::string& iCurrentPath, const std::string& iBaselinePath)
{
  mCurrentPath = iCurrentPath;
  mBaselinePath = iBaselinePath;
  mVariantRemoved.clear();
  std::string bytes;
  const Outcome outcome = ReadRegularFile(iCurrentPath, bytes);
  // The bytes read here are the ones checked and staged, so a later change to the current file
  // does not reach the baseline.
  return outcome.Ok() ? StageBytes(bytes) : outcome;
}

Outcome Promotion::StageFor(const std::string& iCurrentPath, const std::string& iBaselineDirectory, const std::string& iName,
                            const std::string& iVariant)
{
  std::string bytes;
  const Outcome outcome = ReadRegularFile(iCurrentPath, bytes);
  if (outcome.Ok()) return StageBytesFor(iCurrentPath, bytes, iBaselineDirectory, iName, iVariant);
  // The paths are set after a failed read too, so that they describe this request and not an
  // earlier one.
  mCurrentPath = iCurrentPath;
  mBaselinePath = JoinPath(iBaselineDirectory, iName);
  mVariantRemoved.clear();
  return outcome;
}

Outcome Promotion::StageBytesFor(const std::string& iCurrentPath, const std::string& iBytes, const std::string& iBaselineDirectory,
                                 const std::string& iName, const std::string& iVariant)
{
  mCurrentPath = iCurrentPath;
  mBaselinePath = JoinPath(iBaselineDirectory, iName);
  mVariantRemoved.clear();
  if (!iVariant.empty())
  {
    std::string generic;
    const Outcome genericRead = ReadRegularFile(mBaselinePath, generic);
    const std::string variantPath = JoinPath(iBaselineDirectory, VariantFileName(iName, iVariant));
    // The generic file serves when it is missing or already equals iBytes. Then it is the target,
    // and an existing variant file is marked for removal. If it differs or cannot be read,
    // part.stats stays untouched and the bytes go to part.linux-gcc12.stats for the variant
    // linux-gcc12.
    const bool genericServes = genericRead.kind == OutcomeKind::Missing || (genericRead.Ok() && generic == iBytes);
    if (!genericServes)
      mBaselinePath = variantPath;
    else if (ChooseBaseline(iBaselineDirectory, iName, iVariant).variantUsed)
      mVariantRemoved = variantPath;
  }
  return StageBytes(iBytes);
}

Outcome Promotion::StageBytes(const std::string& iBytes)
{
  // CheckBaselineCandidate runs inside StageFile, so refused bytes never become a staged file.
  Outcome outcome = StageFile(mBaselinePath, iBytes, CheckBaselineCandidate, mStaged);
  // The check saw the staged copy; the person needs to hear about the current file.
  if (outcome.RefusesTheFile()) outcome.path = mCurrentPath;
  return outcome;
}

Outcome Promotion::Commit()
{
  // The baseline goes in before the variant is removed, so a failed commit leaves the variant file
  // in place. A failed removal is returned as a failure although the baseline is already
  // committed.
  const Outcome committed = mStaged.Commit();
  if (!committed.Ok() || mVariantRemoved.empty()) return committed;
  return RemoveFile(mVariantRemoved);
}

Outcome Promote(const std::string& iCurrentPath, const std::string& iBaselinePath, PromotionResult& oResult)
{
  Promotion promotion;
  Outcome outcome = promotion.Stage(iCurrentPath, iBaselinePath);
  if (outcome.Ok()) outcome = promotion.Commit();
  // oResult is written only when both steps succeed; otherwise the caller's value stays.
  if (outcome.Ok()) oResult = promotion.Result();
  return outcome;
}
} // namespace workflow
} // namespace kexstats
