// KEXUnicodeString: the foundation layer's Unicode string, held as UTF-8; file paths and
// environment-variable names and values are KEXUnicodeStrings.
#ifndef KEXUnicodeString_h
#define KEXUnicodeString_h

#include "KEXStatsTreeExport.h"

#include <string>

class KEXSTATSTREE_EXPORT KEXUnicodeString
{
public:
  KEXUnicodeString() = default;
  // UTF-8 text up to its terminating NUL; a null pointer gives the empty string.
  KEXUnicodeString(const char* iText);
  KEXUnicodeString(const KEXUnicodeString& iOther) = default;
  KEXUnicodeString(KEXUnicodeString&& iOther) noexcept = default;
  ~KEXUnicodeString() = default;

  KEXUnicodeString& operator=(const KEXUnicodeString& iOther) = default;
  KEXUnicodeString& operator=(KEXUnicodeString&& iOther) noexcept = default;
  // A null pointer gives the empty string.
  KEXUnicodeString& operator=(const char* iText);

  // The text as 8-bit (UTF-8) characters; never null, "" when empty. Valid until the string
  // is next changed.
  const char* ConvertToChar() const { return mUtf8.c_str(); }

  // The number of characters; 0 exactly when the string is empty.
  int GetLengthInChar() const;

private:
  std::string mUtf8;
};

#endif
