// Report lines: every message a person reading a test's output must see. Each line is built
// whole and reaches std::cout in one insertion, so lines of parallel threads never splice; the
// stream is never flushed here: the test program decides when output appears.
#ifndef KEXStatsTreeReport_h
#define KEXStatsTreeReport_h

class KEXString;
class KEXUnicodeString;

namespace KEXStatsTreeReport
{
// "Could not open file: <path>": a stats file could not be opened for reading.
void CouldNotOpen(const KEXUnicodeString& iPath);
// "Could not write to file: <path>": a stats file could not be opened or written in full.
void CouldNotWrite(const KEXUnicodeString& iPath);
// "<type> read faced some file read error": an item's content field could not be read.
void ReadError(const KEXString& iTypeName);
// "<type> failed to make sense of its contents": an item refused its content text.
void RefusedContent(const KEXString& iTypeName);
// "<type>: No takers for this class name": no factory takes a type name read from a file.
void NoTakers(const KEXString& iTypeName);
// "<type> read failed": a child of that type could not be read.
void ReadFailed(const KEXString& iTypeName);
// "Data Type mismatch: <current> [Curr] Vs <baseline> [Baseline]".
void TypeMismatch(const KEXString& iCurrentType, const KEXString& iBaselineType);
// "Mismatch in number of children (<n> [Curr] != <m> [Baseline]) of data type [<type>]".
void ChildCountMismatch(int iCurrentCount, int iBaselineCount, const KEXString& iCurrentType);
} // namespace KEXStatsTreeReport

#endif
