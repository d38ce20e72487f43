// The report lines' texts, in one table, and their one way to standard output.
#include "KEXStatsTreeReport.h"

#include "KEXStatsTreeForkLock.h"
#include "KEXString.h"
#include "KEXUnicodeString.h"

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <new>
#include <ostream>
#include <string>

// libstdc++ before 13 puts a stream-initialising object into every file that includes
// <iostream>: construction work at load and, in a program without iostreams of its own, a
// flush of std::cout when the library is unloaded. This file declares std::cout as that
// header does and makes the streams itself, at the first report line.
#if defined(__GLIBCXX__) && defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE < 13
namespace std
{
extern ostream cout;
}
#define KEXSTATS_REPORT_MAKES_THE_STREAMS 1
#else
#include <iostream>
#endif

namespace
{
const char kPrefix[] = "[PQS Stats Baseline Check Error]: ";

// The fixed texts of one line: first, then each of the line's values followed by its text in
// rest, in order.
struct LineTexts
{
  const char* first;
  const char* rest[3];
};

// Every line the library prints, after the prefix; the README's table lists the same lines.
enum Line
{
  kCouldNotOpen,
  kCouldNotWrite,
  kReadError,
  kRefusedContent,
  kNoTakers,
  kReadFailed,
  kTypeMismatch,
  kChildCountMismatch,
};
const LineTexts kLines[] = {
    {"Could not open file: ", {""}},
    {"Could not write to file: ", {""}},
    {"", {" read faced some file read error"}},
    {"", {" failed to make sense of its contents"}},
    {"", {": No takers for this class name"}},
    {"", {" read failed"}},
    {"Data Type mismatch: ", {" [Curr] Vs ", " [Baseline]"}},
    {"Mismatch in number of children (", {" [Curr] != ", " [Baseline]) of data type [", "]"}},
};
static_assert(sizeof kLines / sizeof kLines[0] == kChildCountMismatch + 1, "one row of texts for every line");

// Every byte of the text, NUL bytes included.
std::string Text(const KEXString& iText)
{
  return std::string(static_cast<const char*>(iText), static_cast<std::size_t>(iText.GetLengthInChar()));
}

#ifdef KEXSTATS_REPORT_MAKES_THE_STREAMS
// The object that makes the standard streams, made at the first report line. Its destruction
// flushes std::cout when it is the last such object, and the library flushes nothing, at unload
// least of all. So while std::cout is in step with C stdio (the default), and holds no text of
// its own to lose, the object is left in place for good: in a program without iostreams of its
// own it is the last one. A program that turned that off has iostreams of its own, whose object
// was made before this one and goes after it, so this one goes at unload or exit without a
// flush, and the program's own flushes std::cout at exit as it would without the library.
class StandardStreams
{
public:
  StandardStreams() { new (mStorage) std::ios_base::Init; }
  ~StandardStreams()
  {
    // With true, this only asks: libstdc++ never turns the synchronisation back on.
    if (!std::ios_base::sync_with_stdio(true)) std::launder(reinterpret_cast<std::ios_base::Init*>(mStorage))->~Init();
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

private:
  alignas(std::ios_base::Init) unsigned char mStorage[sizeof(std::ios_base::Init)];
};
#endif

// std::cout, usable even when nothing else in the program has made the standard streams.
std::ostream& Out()
{
#ifdef KEXSTATS_REPORT_MAKES_THE_STREAMS
  static StandardStreams streams;
#endif
  return std::cout;
}

// Held while a line goes to std::cout. In step with C stdio (the default), std::cout hands each
// write to the C stream, which takes its own lock; out of step with it (the program called
// std::ios_base::sync_with_stdio(false)), std::cout buffers by itself, and that buffer is not
// safe for threads: this lock keeps the library's lines whole there too. The program's own
// insertions do not take it. Constant-initialised and trivially destroyed: no work at load or
// unload.
std::mutex gLineLock;

// Does to the line what its first insertion, the prefix, would do with a width left on the
// stream: pads the prefix with the stream's fill, on the side that its adjustment gives (after
// it for left, before it otherwise), and resets the width. An insertion into a stream that has
// failed changes nothing.
void PadPrefix(std::ostream& ioOut, std::string& ioLine)
{
  if (!ioOut.good()) return;
  const std::streamsize width = ioOut.width();
  if (width == 0) return;
  const std::size_t prefixLength = sizeof kPrefix - 1;
  if (width > static_cast<std::streamsize>(prefixLength))
  {
    const bool left = (ioOut.flags() & std::ios_base::adjustfield) == std::ios_base::left;
    ioLine.insert(left ? prefixLength : 0, static_cast<std::size_t>(width) - prefixLength, ioOut.fill());
  }
  ioOut.width(0);
}

// Builds the prefix, the line's texts with its values and a line feed, and inserts them in one
// write under gLineLock, so that lines of parallel threads never splice. The stream's format
// state ends as the insertions of the pieces one by one would leave it; counts are written in
// decimal whatever the stream's base.
void Print(Line iLine, std::initializer_list<std::string> iValues)
{
  const LineTexts& texts = kLines[iLine];
  std::string line = kPrefix;
  line += texts.first;
  const char* const* rest = texts.rest;
  for (const std::string& value : iValues) (line += value) += *rest++;
  line += '\n';
  std::ostream& out = Out();
  const std::unique_lock<std::mutex> lock = KEXStatsTreeForkLock::Take<gLineLock>();
  PadPrefix(out, line);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}
} // namespace

void KEXStatsTreeReport::CouldNotOpen(const KEXUnicodeString& iPath) { Print(kCouldNotOpen, {iPath.ConvertToChar()}); }

void KEXStatsTreeReport::CouldNotWrite(const KEXUnicodeString& iPath) { Print(kCouldNotWrite, {iPath.ConvertToChar()}); }

void KEXStatsTreeReport::ReadError(const KEXString& iTypeName) { Print(kReadError, {Text(iTypeName)}); }

void KEXStatsTreeReport::RefusedContent(const KEXString& iTypeName) { Print(kRefusedContent, {Text(iTypeName)}); }

void KEXStatsTreeReport::NoTakers(const KEXString& iTypeName) { Print(kNoTakers, {Text(iTypeName)}); }

void KEXStatsTreeReport::ReadFailed(const KEXString& iTypeName) { Print(kReadFailed, {Text(iTypeName)}); }

void KEXStatsTreeReport::TypeMismatch(const KEXString& iCurrentType, const KEXString& iBaselineType)
{
  Print(kTypeMismatch, {Text(iCurrentType), Text(iBaselineType)});
}

void KEXStatsTreeReport::ChildCountMismatch(int iCurrentCount, int iBaselineCount, const KEXString& iCurrentType)
{
  Print(kChildCountMismatch, {std::to_string(iCurrentCount), std::to_string(iBaselineCount), Text(iCurrentType)});
}
