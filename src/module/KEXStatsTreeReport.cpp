// The report lines' texts and their one way to standard output.
#include "KEXStatsTreeReport.h"

#include "KEXString.h"
#include "KEXUnicodeString.h"

#include <iostream>
#include <string>

namespace
{
// Starts every report line, since Print puts it before each body; its trailing space separates it
// from the text.
const char kPrefix[] = "[PQS Stats Baseline Check Error]: ";

// Appends one character at a time up to the stated length, so an empty name adds nothing.
void AppendText(std::string& ioLine, const KEXString& iText)
{
  for (int index = 0; index < iText.GetLengthInChar(); ++index) ioLine += static_cast<char>(iText[index]);
}

// Inserts the prefix, the pieces and a line feed as one write.
void Print(const std::string& iBody)
{
  std::string line = kPrefix;
  line += iBody;
  line += '\n';
  // An unformatted write of the exact length: a field width or fill character set on std::cout
  // neither pads the line nor is used up by it.
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Adds no separator of its own, so iText must begin with one: type "d" with " read failed" gives
// the body "d read failed".
void PrintTypeLine(const KEXString& iTypeName, const char* iText)
{
  std::string body;
  AppendText(body, iTypeName);
  body += iText;
  Print(body);
}
} // namespace

void KEXStatsTreeReport::CouldNotOpen(const KEXUnicodeString& iPath)
{
  // The std::string comes first so that + joins text; two plain character pointers cannot be
  // added.
  Print(std::string("Could not open file: ") + iPath.ConvertToChar());
}

void KEXStatsTreeReport::CouldNotWrite(const KEXUnicodeString& iPath)
{
  Print(std::string("Could not write to file: ") + iPath.ConvertToChar());
}

void KEXStatsTreeReport::ReadError(const KEXString& iTypeName)
{
  PrintTypeLine(iTypeName, " read faced some file read error");
}

void KEXStatsTreeReport::RefusedContent(const KEXString& iTypeName)
{
  PrintTypeLine(iTypeName, " failed to make sense of its contents");
}

void KEXStatsTreeReport::NoTakers(const KEXString& iTypeName) { PrintTypeLine(iTypeName, ": No takers for this class name"); }

void KEXStatsTreeReport::ReadFailed(const KEXString& iTypeName) { PrintTypeLine(iTypeName, " read failed"); }

void KEXStatsTreeReport::TypeMismatch(const KEXString& iCurrentType, const KEXString& iBaselineType)
{
  std::string body = "Data Type mismatch: ";
  AppendText(body, iCurrentType);
  body += " [Curr] Vs ";
  AppendText(body, iBaselineType);
  body += " [Baseline]";
  Print(body);
}

void KEXStatsTreeReport::ChildCountMismatch(int iCurrentCount, int iBaselineCount, const KEXString& iCurrentType)
{
  // std::to_string keeps the counts independent of std::cout's number formatting; counts 3 and 2
  // give "(3 [Curr] != 2 [Baseline])".
  std::string body = "Mismatch in number of children (" + std::to_string(iCurrentCount) + " [Curr] != " +
                     std::to_string(iBaselineCount) + " [Baseline]) of data type [";
  AppendText(body, iCurrentType);
  body += "]";
  Print(body);
}
