// Encoding and decoding of FileStatus records between the tool's processes.
#include "StatusWire.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kexstats_tool
{
namespace
{
using kexstats::Allowance;
using kexstats::DiffResult;
using kexstats::DiffSide;
using kexstats::Difference;
using kexstats::DifferenceKind;
using kexstats::LibraryView;
using kexstats::Pairing;

class Writer
{
public:
  explicit Writer(std::string& ioWire) : mWire(ioWire) {}
  void Number(std::uint64_t iValue) { mWire.append(reinterpret_cast<const char*>(&iValue), sizeof iValue); }
  void Signed(long iValue) { Number(static_cast<std::uint64_t>(iValue)); }
  void Real(double iValue)
  {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &iValue, sizeof bits);
    Number(bits);
  }
  void Text(const std::string& iText)
  {
    Number(iText.size());
    mWire += iText;
  }

private:
  std::string& mWire;
};

// Reads what Writer wrote; throws std::out_of_range past the end of the bytes.
class Reader
{
public:
  Reader(const std::string& iWire, std::size_t iOffset) : mWire(iWire), mOffset(iOffset) {}
  std::size_t Offset() const { return mOffset; }
  std::uint64_t Number()
  {
    std::uint64_t value = 0;
    std::memcpy(&value, Take(sizeof value), sizeof value);
    return value;
  }
  long Signed() { return static_cast<long>(Number()); }
  double Real()
  {
    const std::uint64_t bits = Number();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string Text()
  {
    const std::uint64_t length = Number();
    if (length > mWire.size()) throw std::out_of_range("text longer than the record");
    return std::string(Take(static_cast<std::size_t>(length)), static_cast<std::size_t>(length));
  }

private:
  const char* Take(std::size_t iCount)
  {
    if (mWire.size() - mOffset < iCount) throw std::out_of_range("record cut short");
    const char* const at = mWire.data() + mOffset;
    mOffset += iCount;
    return at;
  }
  const std::string& mWire;
  std::size_t mOffset;
};

void EncodeSide(Writer& ioWriter, const DiffSide& iSide)
{
  ioWriter.Number(iSide.present);
  ioWriter.Text(iSide.path);
  ioWriter.Text(iSide.type);
  ioWriter.Text(iSide.value);
  ioWriter.Signed(iSide.childCount);
}

DiffSide DecodeSide(Reader& ioReader)
{
  DiffSide side;
  side.present = ioReader.Number() != 0;
  side.path = ioReader.Text();
  side.type = ioReader.Text();
  side.value = ioReader.Text();
  side.childCount = ioReader.Signed();
  return side;
}

void EncodeDifference(Writer& ioWriter, const Difference& iDifference)
{
  ioWriter.Number(static_cast<std::uint64_t>(iDifference.kind));
  EncodeSide(ioWriter, iDifference.current);
  EncodeSide(ioWriter, iDifference.baseline);
  ioWriter.Text(iDifference.label);
  ioWriter.Number(static_cast<std::uint64_t>(iDifference.view));
  ioWriter.Number(static_cast<std::uint64_t>(iDifference.allowedBy));
  for (double number : {iDifference.currentNumber, iDifference.baselineNumber, iDifference.absoluteDelta, iDifference.relativeDelta})
    ioWriter.Real(number);
  ioWriter.Signed(iDifference.itemsBelow);
}

Difference DecodeDifference(Reader& ioReader)
{
  Difference difference;
  difference.kind = static_cast<DifferenceKind>(ioReader.Number());
  difference.current = DecodeSide(ioReader);
  difference.baseline = DecodeSide(ioReader);
  difference.label = ioReader.Text();
  difference.view = static_cast<LibraryView>(ioReader.Number());
  difference.allowedBy = static_cast<Allowance>(ioReader.Number());
  difference.currentNumber = ioReader.Real();
  difference.baselineNumber = ioReader.Real();
  difference.absoluteDelta = ioReader.Real();
  difference.relativeDelta = ioReader.Real();
  difference.itemsBelow = ioReader.Signed();
  return difference;
}

void EncodeTexts(Writer& ioWriter, const std::vector<std::string>& iTexts)
{
  ioWriter.Number(iTexts.size());
  for (const std::string& text : iTexts) ioWriter.Text(text);
}

std::vector<std::string> DecodeTexts(Reader& ioReader)
{
  std::vector<std::string> texts;
  const std::uint64_t count = ioReader.Number();
  for (std::uint64_t index = 0; index < count; ++index) texts.push_back(ioReader.Text());
  return texts;
}

void EncodeDiff(Writer& ioWriter, const DiffResult& iDiff)
{
  ioWriter.Number(iDiff.differences.size());
  for (const Difference& difference : iDiff.differences) EncodeDifference(ioWriter, difference);
  ioWriter.Signed(iDiff.found);
  for (long count : iDiff.countByKind) ioWriter.Signed(count);
  ioWriter.Signed(iDiff.notCheckedByLibrary);
  ioWriter.Signed(iDiff.allowed);
  ioWriter.Number(iDiff.verdict);
  ioWriter.Number(static_cast<std::uint64_t>(iDiff.pairing));
  EncodeTexts(ioWriter, iDiff.pairedByPosition);
  EncodeTexts(ioWriter, std::vector<std::string>(iDiff.ignoredPathsMet.begin(), iDiff.ignoredPathsMet.end()));
}

DiffResult DecodeDiff(Reader& ioReader)
{
  DiffResult diff;
  const std::uint64_t differences = ioReader.Number();
  for (std::uint64_t index = 0; index < differences; ++index) diff.differences.push_back(DecodeDifference(ioReader));
  diff.found = ioReader.Signed();
  for (long& count : diff.countByKind) count = ioReader.Signed();
  diff.notCheckedByLibrary = ioReader.Signed();
  diff.allowed = ioReader.Signed();
  diff.verdict = ioReader.Number() != 0;
  diff.pairing = static_cast<Pairing>(ioReader.Number());
  diff.pairedByPosition = DecodeTexts(ioReader);
  const std::vector<std::string> met = DecodeTexts(ioReader);
  diff.ignoredPathsMet.insert(met.begin(), met.end());
  return diff;
}
} // namespace

void EncodeFileStatus(std::size_t iIndex, const FileStatus& iStatus, std::string& ioWire)
{
  Writer writer(ioWire);
  writer.Number(iIndex);
  writer.Text(iStatus.name);
  writer.Number(static_cast<std::uint64_t>(iStatus.state));
  writer.Text(iStatus.currentPath);
  writer.Text(iStatus.baselinePath);
  writer.Text(iStatus.reason);
  EncodeTexts(writer, iStatus.warnings);
  EncodeTexts(writer, iStatus.report);
  writer.Number(iStatus.libraryPassed);
  EncodeDiff(writer, iStatus.diff);
}

bool DecodeFileStatus(const std::string& iWire, std::size_t& ioOffset, std::size_t& oIndex, FileStatus& oStatus)
{
  try
  {
    Reader reader(iWire, ioOffset);
    const std::size_t index = static_cast<std::size_t>(reader.Number());
    FileStatus status;
    status.name = reader.Text();
    status.state = static_cast<FileState>(reader.Number());
    status.currentPath = reader.Text();
    status.baselinePath = reader.Text();
    status.reason = reader.Text();
    status.warnings = DecodeTexts(reader);
    status.report = DecodeTexts(reader);
    status.libraryPassed = reader.Number() != 0;
    status.diff = DecodeDiff(reader);
    oIndex = index;
    oStatus = std::move(status);
    ioOffset = reader.Offset();
    return true;
  }
  catch (const std::out_of_range&)
  {
    return false;
  }
}
} // namespace kexstats_tool
