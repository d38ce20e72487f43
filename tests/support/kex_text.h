// Byte-exact conversions between KEXString and std::string, for tests, fuzz checks and
// benchmarks: NUL bytes and every other byte survive both ways.
#ifndef KEXSTATS_TEST_SUPPORT_KEX_TEXT_H
#define KEXSTATS_TEST_SUPPORT_KEX_TEXT_H

#include "KEXString.h"

#include <string>

// Every byte of the text, NUL bytes included.
std::string Bytes(const KEXString& iText);

// Built byte by byte: a KEXString made from a const char* would stop at the first NUL.
KEXString ToKEXString(const std::string& iBytes);

#endif
