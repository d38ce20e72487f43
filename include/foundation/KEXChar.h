// KEXChar: one 8-bit character of a KEXString, of the foundation layer.
#ifndef KEXChar_h
#define KEXChar_h

#include "KEXStatsTreeExport.h"

class KEXSTATSTREE_EXPORT KEXChar
{
public:
  KEXChar(char iChar) : _Char(iChar) {}

  operator char() const { return _Char; }

  // Non-zero when both hold the same byte.
  int operator==(const KEXChar& iOther) const { return _Char == iOther._Char; }

private:
  char _Char;
};

#endif
