// Text helpers that tests of every part share: whether a text holds a part, and a text with
// CRLF line ends as a checkout with line-end conversion leaves it.
#ifndef KEXSTATS_TEST_SUPPORT_TEST_TEXT_H
#define KEXSTATS_TEST_SUPPORT_TEST_TEXT_H

#include <string>

// True when iPart stands anywhere in iText.
inline bool Contains(const std::string& iText, const std::string& iPart)
{
  return iText.find(iPart) != std::string::npos;
}

// iText with every line feed written as CR LF.
inline std::string WithCrlf(const std::string& iText)
{
  std::string converted;
  for (char c : iText) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return converted;
}

#endif
