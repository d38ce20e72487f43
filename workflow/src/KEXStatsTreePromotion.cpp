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
  std::string bytes;
  const Outcome read = ReadRegularFile(iCurrentPath, bytes);
  if (!read.Ok())
  {
    mCurrentPath = iCurrentPath;
    mBaselinePath = iBaselinePath;
    return read;
  }
  return StageBytes(iCurrentPath, bytes, iBaselinePath);
}

Outcome Promotion::StageBytes(const std::string& iCurrentPath, const std::string& iBytes, const std::string& iBaselinePath)
{
  mCurrentPath = iCurrentPath;
  mBaselinePath = iBaselinePath;
  Outcome outcome = StageFile(iBaselinePath, iBytes, CheckBaselineCandidate, mStaged);
  // The check saw the staged copy; the person needs to hear about the current file.
  if (outcome.RefusesTheFile()) outcome.path = iCurrentPath;
  return outcome;
}

namespace
{
Outcome Committed(Promotion& ioPromotion, Outcome iStaged, PromotionResult& oResult)
{
  if (iStaged.Ok()) iStaged = ioPromotion.Commit();
  if (iStaged.Ok()) oResult = ioPromotion.Result();
  return iStaged;
}
} // namespace

Outcome Promote(const std::string& iCurrentPath, const std::string& iBaselinePath, PromotionResult& oResult)
{
  Promotion promotion;
  return Committed(promotion, promotion.Stage(iCurrentPath, iBaselinePath), oResult);
}

Outcome PromoteBytes(const std::string& iCurrentPath, const std::string& iBytes, const std::string& iBaselinePath,
                     PromotionResult& oResult)
{
  Promotion promotion;
  return Committed(promotion, promotion.StageBytes(iCurrentPath, iBytes, iBaselinePath), oResult);
}
} // namespace workflow
} // namespace kexstats
