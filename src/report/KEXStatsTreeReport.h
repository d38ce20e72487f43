// Report lines: every message a person reading a test's output must see, one function per line
// of the text table in KEXStatsTreeReport.cpp. Any thread may print one. Each line is built
// whole and reaches std::cout in one write under a lock of the library's, so that the lines of
// parallel threads arrive whole and never splice, also after the program has called
// std::ios_base::sync_with_stdio(false). The program's own insertions into std::cout take no
// such lock: while std::cout is out of step with C stdio, their meeting a report line or each
// other on several threads is the program's to keep apart. A fork waits for a line being
// written. The stream is never flushed here: the test program decides when output appears.
#ifndef KEXStatsTreeReport_h
#define KEXStatsTreeReport_h

class KEXString;
class KEXUnicodeString;

namespace KEXStatsTreeReport
{
// A stats file could not be opened for reading.
void CouldNotOpen(const KEXUnicodeString& iPath);
// A stats file could not be opened or written in full.
void CouldNotWrite(const KEXUnicodeString& iPath);
// An item's content field could not be read.
void ReadError(const KEXString& iTypeName);
// An item refused its content text.
void RefusedContent(const KEXString& iTypeName);
// No factory takes a type name read from a file.
void NoTakers(const KEXString& iTypeName);
// A child of that type could not be read.
void ReadFailed(const KEXString& iTypeName);
// The current item's type differs from the baseline item's.
void TypeMismatch(const KEXString& iCurrentType, const KEXString& iBaselineType);
// The current item has a different number of children from the baseline item.
void ChildCountMismatch(int iCurrentCount, int iBaselineCount, const KEXString& iCurrentType);
} // namespace KEXStatsTreeReport

#endif
