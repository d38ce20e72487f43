// The library's report lines as tests expect them: the texts of the messages and whole lines
// with their prefix and line feed.
#ifndef KEXSTATS_TEST_SUPPORT_REPORT_LINES_H
#define KEXSTATS_TEST_SUPPORT_REPORT_LINES_H

#include <string>
#include <vector>

// What every report line starts with. Inline, so that tests may build constants from it.
inline const std::string kReportPrefix = "[PQS Stats Baseline Check Error]: ";

// The report lines as the library prints them: the prefix before each text, a line feed
// after it.
std::string ReportLines(const std::vector<std::string>& iTexts);

// The texts of the messages that carry values, built as a reader of the README's table would.
std::string CouldNotOpenText(const std::string& iPath);
std::string CouldNotWriteText(const std::string& iPath);
std::string TypeMismatchText(const std::string& iCurrentType, const std::string& iBaselineType);
std::string ChildCountText(int iCurrentCount, int iBaselineCount, const std::string& iCurrentType);

#endif
