// KEXString: the foundation layer's 8-bit string. It holds any bytes, NUL included, and is
// indexed from 0; type names, item contents and stats-file fields are KEXStrings.
#ifndef KEXString_h
#define KEXString_h

#include "KEXChar.h"
#include "KEXStatsTreeExport.h"

#include <iosfwd>
#include <string>
#include <utility>

class KEXSTATSTREE_EXPORT KEXString
{
public:
  // The only strip mode: the character is removed at both ends of the text.
  enum KEXStripMode
  {
    KEXStripBothEnds = 3
  };

  KEXString() = default;
  // The text up to its terminating NUL; a null pointer gives the empty string.
  KEXString(const char* iText);
  KEXString(const KEXString& iOther) = default;
  KEXString(KEXString&& iOther) noexcept = default;
  ~KEXString() = default;

  KEXString& operator=(const KEXString& iOther) = default;
  KEXString& operator=(KEXString&& iOther) noexcept = default;
  // A null pointer gives the empty string.
  KEXString& operator=(const char* iText);

  // 1 when both hold the same bytes, else 0.
  int operator==(const KEXString& iOther) const { return _Bytes == iOther._Bytes; }
  // Non-zero when the two differ.
  int operator!=(const KEXString& iOther) const { return _Bytes != iOther._Bytes; }
  // Non-zero when the string equals the NUL-terminated text (a null pointer counts as "").
  int operator==(const char* iText) const;

  // The bytes followed by a NUL; never null. Valid until the string is next changed.
  operator const char*() const { return _Bytes.c_str(); }

  int GetLengthInChar() const { return static_cast<int>(_Bytes.size()); }

  // The character at iIndex, which must lie in 0 to GetLengthInChar() - 1.
  KEXChar operator[](int iIndex) const { return KEXChar(_Bytes[static_cast<std::size_t>(iIndex)]); }

  KEXString& operator+=(const KEXChar& iChar)
  {
    _Bytes.push_back(static_cast<char>(iChar));
    return *this;
  }

  // A copy without the runs of iChar at the start and at the end of the text.
  KEXString Strip(KEXStripMode iMode, KEXChar iChar) const;

  friend KEXSTATSTREE_EXPORT std::ostream& operator<<(std::ostream& ioStream, const KEXString& iString);

private:
  std::string _Bytes;
};

// Writes every byte of the string, NUL bytes included.
KEXSTATSTREE_EXPORT std::ostream& operator<<(std::ostream& ioStream, const KEXString& iString);

#endif
