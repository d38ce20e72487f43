// KEXStatsTreeUtils: the number text of double items, the trimming of type names, and the
// full paths of output and baseline stats files.
#ifndef KEXStatsTreeUtils_h
#define KEXStatsTreeUtils_h

#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"
#include "foundation/KEXUnicodeString.h"

class KEXSTATSTREE_EXPORT KEXStatsTreeUtils
{
public:
  // The "%.20g" text of the value, always with a decimal point whatever the locale; every
  // finite value reads back bit for bit through StringToDouble.
  static const KEXString DoubleToString(double iValue);

  // The number at the start of the trimmed text, in any form that strtod accepts in the C
  // locale (decimal, hexadecimal, infinity, not-a-number); what follows it is ignored and
  // text without a number gives 0. The decimal separator is always the point.
  static double StringToDouble(const KEXString& iText);

  // Removes the spaces, tabs and line feeds at both ends of the text, in any mix.
  static void TrimString(KEXString& ioText);

  // fullPath becomes fileName in the baseline directory: "KEXStatsTree_InputPath", or
  // "ZUL_PQS_IN" when that is empty or not set. 1 when the join succeeded. The same object
  // may be passed as both arguments.
  static unsigned char MakeFullPathWithBaselineStatsFileName(const KEXUnicodeString& fileName,
                                                             KEXUnicodeString& fullPath);

  // fullPath becomes fileName in the output directory "ZUL_PQS_OUT". 1 when the join
  // succeeded. The same object may be passed as both arguments.
  static unsigned char MakeFullPathWithOutputStatsFileName(const KEXUnicodeString& fileName,
                                                           KEXUnicodeString& fullPath);
};

#endif
