// How the companions write text from files and paths so that every byte can be told apart and
// none controls a terminal: escaped display text for people, JSON strings for scripts, and
// markup text for reports.
#ifndef KEXSTATS_DIFF_TEXT_ESCAPE_H
#define KEXSTATS_DIFF_TEXT_ESCAPE_H

#include <string>

namespace kexstats
{
// The text as the companions print every byte that comes from a file, a path or an argument: \\ \n
// \t \r for those bytes and \xHH for every other byte below 0x20 or from 0x7F up, so that no
// terminal control sequence and no line break of its own reaches the output, and every byte
// can be told apart. Printable ASCII stands as it is.
std::string EscapeForDisplay(const std::string& iText);

// As EscapeForDisplay, in double quotes, with \" for a double quote.
std::string QuoteForDisplay(const std::string& iText);

// The text as a JSON string literal. Each byte is one character: bytes from 0x80 up are written
// as \u0080 to \u00FF, so a script recovers the exact bytes by encoding the string as Latin-1.
std::string JsonString(const std::string& iText);

// Display text (as EscapeForDisplay and QuoteForDisplay give it, printable ASCII) with & < > "
// and ' written as character references, so that it stands as text in XML and HTML, element
// content and attribute values alike. Bytes from a file must be escaped for display first.
std::string MarkupFromDisplayText(const std::string& iDisplayText);

// True when the text is a number as JSON writes one (sign, digits, fraction, exponent).
bool IsJsonNumber(const std::string& iText);
} // namespace kexstats

#endif
