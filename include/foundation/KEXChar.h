// KEXChar: one 8-bit character of a KEXString, of the foundation layer.
#ifndef KEXChar_h
#define KEXChar_h

#include "KEXStatsTreeExport.h"

class KEXSTATSTREE_EXPORT KEXChar
{
public:
  KEXChar(char iChar) : mChar(iChar) {}

  operator char() const { return mChar; }

  // Non-zero when both hold the same byte.
  int operator==(const KEXChar& iOther) const { return mChar == iOther.mChar; }

private:
  char mChar;
};

#endif
