// Encoding and decoding of FileStatus records between the tool's processes. Every field is
// listed once, in VisitStatus and the visitors below it; the Sizer, the Encoder and the Decoder
// walk that one list in the same order.
#include "StatusWire.h"

#include <cstring>
#include <vector>

namespace kexstats_tool
{
namespace
{
using kexstats::DiffResult;
using kexstats::DiffSide;
using kexstats::Difference;

// Appends each field to a string that the caller owns, integers in the machine's own byte order,
// so only a process of the same layout can read them. Its methods have the names and argument
// positions of Sizer's and Decoder's, because the same visitor templates are compiled for all
// three.
class Encoder
{
public:
  explicit Encoder(std::string& ioWire) : mWire(ioWire) {}
  void Number(std::uint64_t iValue) { mWire.append(reinterpret_cast<const char*>(&iValue), sizeof iValue); }
  // A negative count survives the trip: -1 goes out as 2^64 - 1 and Decoder::Count casts it back
  // to -1.
  void Count(long iValue) { Number(static_cast<std::uint64_t>(iValue)); }
  void Flag(bool iValue) { Number(iValue ? 1 : 0); }
  void Real(double iValue)
  {
    // The bits are copied rather than the value converted, so infinities, NaNs and negative zero
    // arrive exactly as they were.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &iValue, sizeof bits);
    Number(bits);
  }
  void Text(const std::string& iText)
  {
    // The length goes first, so a text may hold any byte, zero included, without an end mark:
    // "abc" takes 8 + 3 = 11 bytes.
    Number(iText.size());
    mWire += iText;
  }
  // The two unnamed arguments serve Decoder::Choice alone; they are accepted here so that one
  // visitor call fits every class.
  template <typename Enum>
  void Choice(Enum iValue, int, const char*)
  {
    Number(static_cast<std::uint64_t>(iValue));
  }
  template <typename List, typename Visit>
  void Items(const List& iList, Visit iVisit)
  {
    Number(iList.size());
    for (const auto& item : iList) iVisit(item);
  }
  template <typename Set>
  void TextSet(const Set& iSet)
  {
    Items(iSet, [this](const std::string& iText) { Text(iText); });
  }

private:
  std::string& mWire;
};

// Counts the bytes that Encoder writes, so that a frame is made in one allocation.
class Sizer
{
public:
  std::size_t Bytes() const { return mBytes; }
  // Each method must add exactly what its namesake in Encoder appends. A mismatch would not spoil
  // a frame, since the string still grows on demand, but would waste memory or cost a second
  // allocation.
  void Number(std::uint64_t) { mBytes += sizeof(std::uint64_t); }
  void Count(long) { Number(0); }
  void Flag(bool) { Number(0); }
  void Real(double) { Number(0); }
  void Text(const std::string& iText) { mBytes += sizeof(std::uint64_t) + iText.size(); }
  template <typename Enum>
  void Choice(Enum, int, const char*)
  {
    Number(0);
  }
  template <typename List, typename Visit>
  void Items(const List& iList, Visit iVisit)
  {
    Number(0);
    // The items are walked as well as counted, since the texts in them differ in size.
    for (const auto& item : iList) iVisit(item);
  }
  template <typename Set>
  void TextSet(const Set& iSet)
  {
    Items(iSet, [this](const std::string& iText) { Text(iText); });
  }

private:
  std::size_t mBytes = 0;
};

// Reads what Encoder wrote, refusing whatever it could not have written.
class Decoder
{
public:
  // Borrows the record without copying it, so the bytes must outlive the decoder.
  Decoder(const char* iRecord, std::size_t iSize) : mAt(iRecord), mEnd(iRecord + iSize) {}
  // Copied with memcpy because texts of any length come before a number, which can thus start at
  // any alignment.
  void Number(std::uint64_t& oValue) { std::memcpy(&oValue, Take(sizeof oValue), sizeof oValue); }
  void Count(long& oValue)
  {
    std::uint64_t value = 0;
    Number(value);
    oValue = static_cast<long>(value);
  }
  void Flag(bool& oValue)
  {
    std::uint64_t value = 0;
    Number(value);
    if (value > 1) throw WireError("a flag of " + std::to_string(value));
    oValue = value == 1;
  }
  void Real(double& oValue)
  {
    std::uint64_t bits = 0;
    Number(bits);
    std::memcpy(&oValue, &bits, sizeof oValue);
  }
  void Text(std::string& oText)
  {
    // Length has already held the value against the bytes left, so the Take below cannot run
    // short.
    const std::size_t length = Length("a text");
    oText.assign(Take(length), length);
  }
  template <typename Enum>
  void Choice(Enum& oValue, int iCount, const char* iWhat)
  {
    std::uint64_t value = 0;
    Number(value);
    // Checked before the cast, so no enum gets a value outside its table; a file state, for one,
    // indexes RunSummary::counts. With iCount 5, 4 passes and 5 is refused.
    if (value >= static_cast<std::uint64_t>(iCount))
      throw WireError(std::string(iWhat) + " " + std::to_string(value) + " is out of range (0 to " + std::to_string(iCount - 1) + ")");
    oValue = static_cast<Enum>(value);
  }
  template <typename List, typename Visit>
  void Items(List& oList, Visit iVisit)
  {
    // Each item takes at least one byte, so a count beyond the bytes left is refused before
    // anything is allocated for it.
    oList.resize(Length("a list"));
    for (auto& item : oList) iVisit(item);
  }
  template <typename Set>
  void TextSet(Set& oSet)
  {
    // Elements of a set cannot be changed in place, so the texts are read into a vector first.
    // Repeated texts collapse on insertion, so such a record encodes shorter than it came.
    std::vector<std::string> texts;
    Items(texts, [this](std::string& oText) { Text(oText); });
    oSet.insert(texts.begin(), texts.end());
  }
  void End() const
  {
    if (mAt != mEnd) throw WireError(std::to_string(mEnd - mAt) + " byte(s) after the end of the record");
  }

private:
  // Reads a length or an item count and holds it against what is left after its own 8 bytes: with
  // 20 bytes left before the call, 12 is accepted and 13 refused. Comparing sizes avoids forming a
  // pointer beyond the record.
  std::size_t Length(const char* iWhat)
  {
    std::uint64_t length = 0;
    Number(length);
    if (length > static_cast<std::uint64_t>(mEnd - mAt))
      throw WireError(std::string(iWhat) + " of " + std::to_string(length) + " goes beyond the record");
    return static_cast<std::size_t>(length);
  }
  // The one place where mAt moves. The check comes before the step, so mAt never passes mEnd and
  // the differences mEnd - mAt cast to unsigned elsewhere are never negative.
  const char* Take(std::size_t iCount)
  {
    if (static_cast<std::size_t>(mEnd - mAt) < iCount) throw WireError("the record is cut short");
    const char* const at = mAt;
    mAt += iCount;
    return at;
  }
  const char* mAt;
  const char* const mEnd;
};

// The fields of each type, once, for an Encoder on const objects and a Decoder on others.
template <typename Visitor, typename Side>
void VisitSide(Visitor& ioVisitor, Side& ioSide)
{
  ioVisitor.Flag(ioSide.present);
  ioVisitor.Text(ioSide.path);
  ioVisitor.Text(ioSide.type);
  ioVisitor.Text(ioSide.value);
  ioVisitor.Count(ioSide.childCount);
}

// The order of these calls is the wire layout. Reordering them changes writer and reader together,
// but the argument types must stay right for each field.
template <typename Visitor, typename Item>
void VisitDifference(Visitor& ioVisitor, Item& ioDifference)
{
  ioVisitor.Choice(ioDifference.kind, kexstats::kDifferenceKindCount, "a difference kind");
  VisitSide(ioVisitor, ioDifference.current);
  VisitSide(ioVisitor, ioDifference.baseline);
  ioVisitor.Text(ioDifference.label);
  ioVisitor.Choice(ioDifference.view, kexstats::kLibraryViewCount, "a library view");
  ioVisitor.Choice(ioDifference.allowedBy, kexstats::kAllowanceCount, "an allowance");
  ioVisitor.Real(ioDifference.currentNumber);
  ioVisitor.Real(ioDifference.baselineNumber);
  ioVisitor.Real(ioDifference.absoluteDelta);
  ioVisitor.Real(ioDifference.relativeDelta);
  ioVisitor.Count(ioDifference.itemsBelow);
  ioVisitor.Text(ioDifference.rule);
}

template <typename Visitor, typename Numbers>
void VisitNumbers(Visitor& ioVisitor, Numbers& ioNumbers)
{
  // The array's length is fixed at compile time, so no count is sent for it, unlike the list that
  // follows.
  for (auto& count : ioNumbers.byDecade) ioVisitor.Count(count);
  // The item is taken as auto& because it is const for Sizer and Encoder but must be writable for
  // Decoder.
  ioVisitor.Items(ioNumbers.largestByLabel, [&ioVisitor](auto& ioChange) {
    ioVisitor.Text(ioChange.label);
    ioVisitor.Count(ioChange.count);
    VisitDifference(ioVisitor, ioChange.largest);
  });
}

template <typename Visitor, typename Result>
void VisitDiff(Visitor& ioVisitor, Result& ioDiff)
{
  ioVisitor.Items(ioDiff.differences, [&ioVisitor](auto& ioDifference) { VisitDifference(ioVisitor, ioDifference); });
  ioVisitor.Count(ioDiff.found);
  for (auto& count : ioDiff.countByKind) ioVisitor.Count(count);
  ioVisitor.Count(ioDiff.notCheckedByLibrary);
  ioVisitor.Count(ioDiff.allowed);
  for (auto& count : ioDiff.countByView) ioVisitor.Count(count);
  ioVisitor.Real(ioDiff.largestAbsoluteDelta);
  ioVisitor.Real(ioDiff.largestRelativeDelta);
  ioVisitor.Flag(ioDiff.verdict);
  VisitNumbers(ioVisitor, ioDiff.numbers);
  ioVisitor.Choice(ioDiff.pairing, kexstats::kPairingCount, "a pairing");
  ioVisitor.Items(ioDiff.pairedByPosition, [&ioVisitor](auto& ioPath) { ioVisitor.Text(ioPath); });
  ioVisitor.TextSet(ioDiff.ignoredPathsMet);
}

// A field of FileStatus that is not visited here is lost without an error: DecodeRecord starts
// from a fresh object, so the field arrives with its initial value.
template <typename Visitor, typename Status>
void VisitStatus(Visitor& ioVisitor, Status& ioStatus)
{
  ioVisitor.Text(ioStatus.name);
  ioVisitor.Choice(ioStatus.state, kFileStateCount, "a file state");
  ioVisitor.Text(ioStatus.currentPath);
  ioVisitor.Text(ioStatus.baselinePath);
  ioVisitor.Text(ioStatus.variant);
  ioVisitor.Text(ioStatus.baselineVariant);
  ioVisitor.Text(ioStatus.reason);
  ioVisitor.Items(ioStatus.warnings, [&ioVisitor](auto& ioText) { ioVisitor.Text(ioText); });
  ioVisitor.Items(ioStatus.report, [&ioVisitor](auto& ioText) { ioVisitor.Text(ioText); });
  ioVisitor.Text(ioStatus.test);
  ioVisitor.Text(ioStatus.origin);
  ioVisitor.Flag(ioStatus.libraryPassed);
  ioVisitor.Text(ioStatus.note);
  VisitDiff(ioVisitor, ioStatus.diff);
  ioVisitor.Flag(ioStatus.boundJudged);
  // Sent even when boundJudged is false, so the layout never depends on a value read earlier.
  VisitDiff(ioVisitor, ioStatus.beyondBound);
  ioVisitor.Text(ioStatus.extra);
}
} // namespace

// Walks the status twice, first to measure and then to write. The string may already hold earlier
// frames; the new one goes after them.
void EncodeFrame(std::size_t iIndex, const FileStatus& iStatus, std::string& ioWire)
{
  Sizer sizer;
  VisitStatus(sizer, iStatus);
  // Kept as an offset, not a pointer, because the reserve below may move the string's bytes.
  const std::size_t header = ioWire.size();
  ioWire.reserve(header + kFrameHeaderSize + sizeof(std::uint64_t) + sizer.Bytes());
  ioWire.append(kFrameHeaderSize, '\0');
  Encoder encoder(ioWire);
  encoder.Number(iIndex);
  VisitStatus(encoder, iStatus);
  // Counts the index and the fields but not the header. If the fields take 300 bytes, the frame
  // takes 8 + 8 + 300 = 316 and the length is 308. It is written over the zero bytes that held its
  // place.
  const std::uint64_t length = ioWire.size() - header - kFrameHeaderSize;
  std::memcpy(&ioWire[header], &length, sizeof length);
}

// The caller must have all 8 header bytes at hand, since nothing is checked here; they may lie at
// any alignment.
std::uint64_t FrameLength(const char* iHeader)
{
  std::uint64_t length = 0;
  std::memcpy(&length, iHeader, sizeof length);
  return length;
}

// Decodes into a local status and assigns the outputs only after End has accepted the record, so a
// WireError leaves oIndex and oStatus as they were.
void DecodeRecord(const char* iRecord, std::size_t iSize, std::size_t& oIndex, FileStatus& oStatus)
{
  Decoder decoder(iRecord, iSize);
  std::uint64_t index = 0;
  decoder.Number(index);
  FileStatus status;
  VisitStatus(decoder, status);
  decoder.End();
  oIndex = static_cast<std::size_t>(index);
  oStatus = std::move(status);
}
} // namespace kexstats_tool
