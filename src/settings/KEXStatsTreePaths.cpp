// The full paths of output and baseline stats files, from the harness's directories.
#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreeUtils.h"
#include "KEXSystem.h"

unsigned char KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName(const KEXUnicodeString& fileName,
                                                                       KEXUnicodeString& fullPath)
{
  // Copied first, so that fileName and fullPath may be the same object.
  KEXUnicodeString name(fileName);
  fullPath = KEXStatsTreeEnvOptions::_InputPath.GetStringValue();
  if (fullPath.GetLengthInChar() == 0) fullPath = KEXStatsTreeEnvOptions::_ZULPQSInputPath.GetStringValue();
  return KEXMakePath(&fullPath, &name) == 0 ? 1 : 0;
}

unsigned char KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName(const KEXUnicodeString& fileName,
                                                                     KEXUnicodeString& fullPath)
{
  KEXUnicodeString name(fileName);
  fullPath = KEXStatsTreeEnvOptions::_OutputPath.GetStringValue();
  return KEXMakePath(&fullPath, &name) == 0 ? 1 : 0;
}
