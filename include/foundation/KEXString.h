// KEXString: the foundation layer's 8-bit string. It holds any bytes, NUL included, and is
// indexed from 0; type names, item contents and stats-file fields are KEXStrings.
#ifndef KEXString_h
#define KEXString_h

#include "KEXChar.h"
#include "KEXStatsTreeExport.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <iosfwd>

// 24 bytes. Texts of up to 23 bytes (every number text, every type name and most contents)
// live inside the object and never touch the heap; longer ones live in one heap block, which a
// string keeps for any later text that fits.
class KEXSTATSTREE_EXPORT KEXString
{
public:
  // The only strip mode: the character is removed at both ends of the text.
  enum KEXStripMode
  {
    KEXStripBothEnds = 3
  };

  KEXString() noexcept { SetEmpty(); }
  // The text up to its terminating NUL; a null pointer gives the empty string. Throws
  // std::bad_alloc when a long text finds no memory.
  KEXString(const char* iText);
  KEXString(const KEXString& iOther);
  // Takes the other's text and leaves it empty.
  KEXString(KEXString&& iOther) noexcept
  {
    std::memcpy(static_cast<void*>(this), &iOther, sizeof(KEXString));
    iOther.SetEmpty();
  }
  ~KEXString()
  {
    if (IsLong()) Release();
  }

  // Throws std::bad_alloc when a long text finds no memory; the string is then unchanged.
  KEXString& operator=(const KEXString& iOther);
  KEXString& operator=(KEXString&& iOther) noexcept;
  // A null pointer gives the empty string. Throws as copy assignment does. Emptying keeps a
  // long text's storage, since a field read again and again is emptied before each read.
  KEXString& operator=(const char* iText)
  {
    if (iText && *iText) return AssignText(iText);
    if (IsLong())
    {
      mLong.data[0] = '\0';
      mLong.size = 0;
    }
    else
    {
      SetEmpty();
    }
    return *this;
  }

  // 1 when both hold the same bytes, else 0.
  int operator==(const KEXString& iOther) const
  {
    // Unused inline bytes are kept zero, so two inline texts are equal exactly when their
    // whole representations are; a short text may also sit in a kept heap block.
    if (!IsLong() && !iOther.IsLong()) return std::memcmp(mInline, iOther.mInline, sizeof(mInline)) == 0;
    const std::size_t size = Size();
    return size == iOther.Size() && std::memcmp(Data(), iOther.Data(), size) == 0;
  }
  // Non-zero when the two differ.
  int operator!=(const KEXString& iOther) const { return !(*this == iOther); }
  // Non-zero when the string equals the NUL-terminated text (a null pointer counts as "").
  int operator==(const char* iText) const;

  // The bytes followed by a NUL; never null. Valid until the string is next changed.
  operator const char*() const { return Data(); }

  // The number of bytes; a text of INT_MAX bytes or more gives INT_MAX, never a smaller or a
  // negative count.
  int GetLengthInChar() const
  {
    const std::size_t size = Size();
    return size < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(size) : INT_MAX;
  }

  // The character at iIndex, which must lie in 0 to GetLengthInChar() - 1.
  KEXChar operator[](int iIndex) const { return KEXChar(Data()[iIndex]); }

  // Appends one byte. Throws std::bad_alloc when the text must grow and finds no memory; the
  // string is then unchanged.
  KEXString& operator+=(const KEXChar& iChar)
  {
    const unsigned char tag = Tag();
    if (tag - 1u < kInlineCapacity)
    {
      // Inline with room for the byte: the byte after it is already zero (for a 23-byte
      // text, the room count that turns zero).
      const std::size_t size = kInlineCapacity - tag;
      mInline[size] = static_cast<char>(iChar);
      mInline[kTagIndex] = static_cast<char>(tag - 1);
    }
    else if (tag == kLongTag && mLong.size + 1 < Capacity())
    {
      mLong.data[mLong.size] = static_cast<char>(iChar);
      mLong.data[++mLong.size] = '\0';
    }
    else
    {
      AppendSlow(static_cast<char>(iChar));
    }
    return *this;
  }

  // A copy without the runs of iChar at the start and at the end of the text.
  KEXString Strip(KEXStripMode iMode, KEXChar iChar) const;

  friend KEXSTATSTREE_EXPORT std::ostream& operator<<(std::ostream& ioStream, const KEXString& iString);

private:
  // Inline form: the text, its NUL and zeros in mInline[0..22], and in the last byte the room
  // left (23 - size), which is itself the NUL of a 23-byte text. Long form: mLong, whose
  // capacity word carries kLongTag in that same last byte.
  static constexpr std::size_t kTagIndex = 23;
  static constexpr unsigned char kInlineCapacity = 23;
  static constexpr unsigned char kLongTag = 0x80;
  static constexpr std::size_t kCapacityMask = (std::size_t(1) << 56) - 1;

  struct LongText
  {
    char* data;
    std::size_t size;
    std::size_t capacityAndTag; // bytes allocated; kLongTag in the most significant byte
  };

  unsigned char Tag() const { return static_cast<unsigned char>(mInline[kTagIndex]); }
  bool IsLong() const { return Tag() == kLongTag; }
  std::size_t Size() const { return IsLong() ? mLong.size : kInlineCapacity - Tag(); }
  const char* Data() const { return IsLong() ? mLong.data : mInline; }
  std::size_t Capacity() const { return mLong.capacityAndTag & kCapacityMask; }
  void SetEmpty() noexcept
  {
    std::memset(mInline, 0, sizeof(mInline));
    mInline[kTagIndex] = static_cast<char>(kInlineCapacity);
  }

  // Replaces the text by iSize bytes from iBytes, which may lie in this string's own text.
  void Assign(const char* iBytes, std::size_t iSize);
  KEXString& AssignText(const char* iText);
  void AppendSlow(char iChar);
  void Release() noexcept;

  union
  {
    char mInline[24];
    LongText mLong;
  };
};

static_assert(sizeof(KEXString) == 24, "KEXString is three words");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the long form's tag is the capacity word's top byte");

// Writes every byte of the string, NUL bytes included.
KEXSTATSTREE_EXPORT std::ostream& operator<<(std::ostream& ioStream, const KEXString& iString);

#endif
