// The expected report lines.
#include "report_lines.h"

// A text must come without a line feed of its own, or it would make two lines. ReportLines({"d
// read failed"}) gives one prefixed line, and an empty list gives an empty string.
std::string ReportLines(const std::vector<std::string>& iTexts)
{
  std::string lines;
  for (const std::string& text : iTexts) lines += kReportPrefix + text + "\n";
  return lines;
}

std::string CouldNotOpenText(const std::string& iPath) { return "Could not open file: " + iPath; }

std::string CouldNotWriteText(const std::string& iPath) { return "Could not write to file: " + iPath; }

std::string TypeMismatchText(const std::string& iCurrentType, const std::string& iBaselineType)
{
  return "Data Type mismatch: " + iCurrentType + " [Curr] Vs " + iBaselineType + " [Baseline]";
}

// The type named is the current item's. Counts 2 and 3 give "(2 [Curr] != 3 [Baseline])".
std::string ChildCountText(int iCurrentCount, int iBaselineCount, const std::string& iCurrentType)
{
  return "Mismatch in number of children (" + std::to_string(iCurrentCount) + " [Curr] != " +
         std::to_string(iBaselineCount) + " [Baseline]) of data type [" + iCurrentType + "]";
}
