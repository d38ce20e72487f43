// The foundation layer's 8-bit string: its long form, assignment and stream insertion.
#include "KEXString.h"

#include <new>
#include <ostream>

KEXString::KEXString(const char* iText)
{
  SetEmpty();
  if (iText) Assign(iText, std::strlen(iText));
}

KEXString::KEXString(const KEXString& iOther)
{
  if (!iOther.IsLong())
  {
    std::memcpy(static_cast<void*>(this), &iOther, sizeof(KEXString));
    return;
  }
  SetEmpty();
  Assign(iOther.mLong.data, iOther.mLong.size);
}

KEXString& KEXString::operator=(const KEXString& iOther)
{
  // Two inline texts: the whole representation is the copy (each item read takes its content
  // this way). A long text keeps its storage through Assign.
  if (!IsLong() && !iOther.IsLong())
  {
    std::memmove(static_cast<void*>(this), &iOther, sizeof(KEXString));
    return *this;
  }
  if (this != &iOther) Assign(iOther.Data(), iOther.Size());
  return *this;
}

KEXString& KEXString::operator=(KEXString&& iOther) noexcept
{
  if (this != &iOther)
  {
    if (IsLong()) Release();
    std::memcpy(static_cast<void*>(this), &iOther, sizeof(KEXString));
    iOther.SetEmpty();
  }
  return *this;
}

KEXString& KEXString::AssignText(const char* iText)
{
  Assign(iText, std::strlen(iText));
  return *this;
}

int KEXString::operator==(const char* iText) const
{
  const char* text = iText ? iText : "";
  const std::size_t size = Size();
  return std::strlen(text) == size && std::memcmp(Data(), text, size) == 0;
}

// Out of line even in a whole-library build: the copies that call it only for a long text
// would otherwise save and restore registers around every copy of a short one (each type name
// that a lookup asks a factory for).
[[gnu::noinline]] void KEXString::Assign(const char* iBytes, std::size_t iSize)
{
  // A long text keeps its storage for any text that fits, so that a field emptied and filled
  // again for every field read allocates only when it outgrows it. iBytes may point into this
  // string's own text.
  if (IsLong() && iSize < Capacity())
  {
    std::memmove(mLong.data, iBytes, iSize);
    mLong.data[iSize] = '\0';
    mLong.size = iSize;
    return;
  }
  // Inline from here on: iBytes is read before anything is changed, since it may point into
  // this string's own text.
  if (iSize <= kInlineCapacity)
  {
    char text[kInlineCapacity];
    std::memcpy(text, iBytes, iSize);
    SetEmpty();
    std::memcpy(mInline, text, iSize);
    mInline[kTagIndex] = static_cast<char>(kInlineCapacity - iSize);
    return;
  }
  // Allocated before the old text goes, so that a failure leaves the string as it was.
  if (iSize >= kCapacityMask) throw std::bad_alloc();
  char* data = static_cast<char*>(::operator new(iSize + 1));
  std::memcpy(data, iBytes, iSize);
  data[iSize] = '\0';
  if (IsLong()) Release();
  mLong.data = data;
  mLong.size = iSize;
  mLong.capacityAndTag = (iSize + 1) | (std::size_t(kLongTag) << 56);
}

void KEXString::AppendSlow(char iChar)
{
  // Doubling keeps a text built byte by byte linear in its length.
  const std::size_t size = Size();
  if (size + 2 >= kCapacityMask / 2) throw std::bad_alloc();
  const std::size_t capacity = IsLong() ? 2 * Capacity() : 2 * (kInlineCapacity + 1);
  char* data = static_cast<char*>(::operator new(capacity));
  std::memcpy(data, Data(), size);
  data[size] = iChar;
  data[size + 1] = '\0';
  if (IsLong()) Release();
  mLong.data = data;
  mLong.size = size + 1;
  mLong.capacityAndTag = capacity | (std::size_t(kLongTag) << 56);
}

void KEXString::Release() noexcept
{
  ::operator delete(mLong.data);
  SetEmpty();
}

KEXString KEXString::Strip(KEXStripMode /*iMode: both ends is the only mode*/, KEXChar iChar) const
{
  const char stripped = static_cast<char>(iChar);
  const char* begin = Data();
  const char* end = begin + Size();
  while (begin != end && *begin == stripped) ++begin;
  while (end != begin && end[-1] == stripped) --end;
  KEXString result;
  result.Assign(begin, static_cast<std::size_t>(end - begin));
  return result;
}

std::ostream& operator<<(std::ostream& ioStream, const KEXString& iString)
{
  return ioStream.write(iString.Data(), static_cast<std::streamsize>(iString.Size()));
}
