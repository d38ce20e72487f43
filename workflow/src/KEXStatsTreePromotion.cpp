// Promotion of a current stats file: its bytes read once, checked and staged, then committed.
#include "KEXStatsTreePromotion.h"

#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeStatsFile.h"

namespace kexstats
{
namespace workflow
{
Outcome Promotion::Stage(const std::string& iCurrentPath, const std::string& iBaselinePath)
{
  mCurrentPath = iCurrentPath;
  mBaselinePath = iBaselinePath;
  std::string bytes;
  Outcome outcome = ReadRegularFile(iCurrentPath, bytes);
  if (!outcome.Ok()) return outcome;
  outcome = StageFile(iBaselinePath, bytes, CheckBaselineCandidate, mStaged);
  // The check saw the staged copy; the person needs to hear about the current file.
  if (outcome.RefusesTheFile()) outcome.path = iCurrentPath;
  return outcome;
}

Outcome Promote(const std::string& iCurrentPath, const std::string& iBaselinePath, PromotionResult& oResult)
{
  Promotion promotion;
  Outcome outcome = promotion.Stage(iCurrentPath, iBaselinePath);
  if (outcome.Ok()) outcome = promotion.Commit();
  if (outcome.Ok()) oResult = promotion.Result();
  return outcome;
}
} // namespace workflow
} // namespace kexstats
