// Tests of the status workers' wire: a record survives the way there and back whole, each
// enumerated field and each length is checked while decoding, and the fuzz target's corpus
// replays through the same check in every build.
#include "StatusWire.h"
#include "StatusWireCheck.h"

#include "corpus_files.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace
{
using kexstats_tool::FileState;
using kexstats_tool::FileStatus;

// Gives most fields a value that differs from its default, so that a field dropped or swapped on
// the way shows up. Texts hold newlines, spaces and NUL bytes, numbers include NaN and negative
// zero, and lists mix filled entries with default ones.
FileStatus SampleStatus()
{
  FileStatus status;
  status.name = "b c\n.stats";
  status.state = FileState::Differ;
  status.currentPath = "out/b c\n.stats";
  status.baselinePath = "in/b c\n.linux-gcc12.stats";
  status.variant = "linux-gcc12";
  status.baselineVariant = "linux-gcc12";
  status.reason = "1 difference (1 number)";
  status.note = "the library's check alone would have passed";
  status.warnings = {"baseline file is cut short"};
  // The explicit length 8 keeps the NUL and the three bytes after it; built from the bare literal,
  // the string would end at "with". The same holds for the 9 bytes of `extra` below.
  status.report = {"line one", std::string("with\0nul", 8)};
  status.test = "Mesh.Cube/2";
  status.origin = "from the check's record";
  status.libraryPassed = false;
  kexstats::Difference difference;
  difference.kind = kexstats::DifferenceKind::OwnCheck;
  difference.current = {true, "/2", "d", "1.75", 0};
  difference.baseline = {true, "/3", "d", "1.5", 2};
  difference.label = "alpha";
  difference.view = kexstats::LibraryView::BelowMismatch;
  difference.allowedBy = kexstats::Allowance::Rule;
  difference.rule = "kexstats.toml:4";
  difference.currentNumber = std::numeric_limits<double>::quiet_NaN();
  difference.baselineNumber = -0.0;
  difference.absoluteDelta = 0.25;
  difference.relativeDelta = 1e-300;
  difference.itemsBelow = 4;
  status.diff.differences = {difference, kexstats::Difference()};
  // The count is larger than the two differences listed, so it must travel as a number of its own
  // and cannot be rebuilt from the list's size.
  status.diff.found = 7;
  status.diff.countByKind[7] = 3;
  status.diff.notCheckedByLibrary = 2;
  status.diff.allowed = 1;
  status.diff.countByView[3] = 5;
  status.diff.largestAbsoluteDelta = 2.5;
  status.diff.largestRelativeDelta = 0.75;
  status.diff.verdict = false;
  status.diff.pairing = kexstats::Pairing::Positional;
  status.diff.pairedByPosition = {"/", "/4"};
  status.diff.ignoredPathsMet = {"/2", "/9"};
  status.extra = std::string("page\0data", 9);
  status.diff.numbers.byDecade[0] = 5;
  status.diff.numbers.byDecade[kexstats::kDecadeCount - 1] = 1;
  status.diff.numbers.largestByLabel = {{"alpha", 6, difference}, {"", 1, kexstats::Difference()}};
  status.boundJudged = true;
  status.beyondBound.found = 2;
  status.beyondBound.differences = {difference};
  return status;
}

// Encodes one status as a frame, checks that the length in the header equals the bytes that follow
// it, and returns those bytes without the header, which is the form DecodeRecord takes. The length
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::string RecordOf(const FileStatus& iStatus, std::size_t iIndex = 12)
{
  std::string frame;
  kexstats_tool::EncodeFrame(iIndex, iStatus, frame);
  EXPECT_EQ(kexstats_tool::FrameLength(frame.data()), frame.size() - kexstats_tool::kFrameHeaderSize);
  return frame.substr(kexstats_tool::kFrameHeaderSize);
}

TEST(StatusWire, ARecordComesBackWholeAndDecodesOnce)
{
  const FileStatus sent = SampleStatus();
  const std::string record = RecordOf(sent);
  std::size_t index = 0;
  FileStatus got;
  kexstats_tool::DecodeRecord(record.data(), record.size(), index, got);
  EXPECT_EQ(12u, index);
  EXPECT_EQ(sent.name, got.name);
  EXPECT_EQ(sent.state, got.state);
  EXPECT_EQ(sent.report, got.report);
  EXPECT_EQ(sent.warnings, got.warnings);
  EXPECT_EQ(sent.test, got.test);
  EXPECT_EQ(sent.origin, got.origin);
  EXPECT_EQ(sent.variant, got.variant);
  EXPECT_EQ(sent.baselineVariant, got.baselineVariant);
  EXPECT_EQ(sent.note, got.note);
  // ASSERT stops the test here on a wrong size, since the next line indexes the list.
  ASSERT_EQ(2u, got.diff.differences.size());
  const kexstats::Difference& difference = got.diff.differences[0];
  EXPECT_EQ(kexstats::DifferenceKind::OwnCheck, difference.kind);
  EXPECT_EQ("/3", difference.baseline.path);
  EXPECT_EQ(2, difference.baseline.childCount);
  EXPECT_EQ("kexstats.toml:4", difference.rule);
  // NaN is unequal to itself and -0.0 equals 0.0, so EXPECT_EQ could not confirm either; isnan and
  // signbit can.
  EXPECT_TRUE(std::isnan(difference.currentNumber));
  EXPECT_TRUE(std::signbit(difference.baselineNumber));
  EXPECT_EQ(1e-300, difference.relativeDelta);
  EXPECT_EQ(3, got.diff.countByKind[7]);
  // The sample wrote this count as countByView[3]; reading it through Count also ties the view
  // BelowMismatch to slot 3.
  EXPECT_EQ(5, got.diff.Count(kexstats::LibraryView::BelowMismatch));
  EXPECT_EQ(2.5, got.diff.largestAbsoluteDelta);
  EXPECT_EQ(0.75, got.diff.largestRelativeDelta);
  EXPECT_EQ(kexstats::Pairing::Positional, got.diff.pairing);
  EXPECT_EQ(sent.diff.ignoredPathsMet, got.diff.ignoredPathsMet);
  EXPECT_EQ(sent.extra, got.extra);
  EXPECT_EQ(5, got.diff.numbers.byDecade[0]);
  EXPECT_EQ(1, got.diff.numbers.byDecade[kexstats::kDecadeCount - 1]);
  ASSERT_EQ(2u, got.diff.numbers.largestByLabel.size());
  EXPECT_EQ("alpha", got.diff.numbers.largestByLabel[0].label);
  EXPECT_EQ(6, got.diff.numbers.largestByLabel[0].count);
  EXPECT_EQ("/3", got.diff.numbers.largestByLabel[0].largest.baseline.path);
  EXPECT_TRUE(got.boundJudged);
  EXPECT_EQ(2, got.beyondBound.found);
  ASSERT_EQ(1u, got.beyondBound.differences.size());
  EXPECT_EQ("alpha", got.beyondBound.differences[0].label);
  // Encoding the decoded status again must give identical bytes, which covers encoded fields not
  // compared above, such as the reason and the paths. It relies on RecordOf's default index being
  // the 12 that was sent.
  EXPECT_EQ(record, RecordOf(got)) << "every field is on the wire";
}

// Writes iValue over the 8 bytes at iOffset of iRecord.
std::string WithNumberAt(std::string iRecord, std::size_t iOffset, std::uint64_t iValue)
{
  std::memcpy(&iRecord[iOffset], &iValue, sizeof iValue);
  return iRecord;
}

TEST(StatusWire, EveryEnumeratedFieldAndLengthIsCheckedWhileDecoding)
{
  // Nearly everything stays empty, so a text or list takes just its 8-byte length and the offsets
  // below can be added up by hand. The one-byte name is the 1 in `state`, and the single default
  // difference supplies a kind, a view and an allowance to overwrite.
  FileStatus status;
  status.name = "a";
  kexstats::Difference difference;
  status.diff.differences = {difference};
  const std::string record = RecordOf(status, 0);
  // The offsets of the fields, counted from the record's layout: index, name, state, ...
  const std::size_t state = 8 + 8 + 1;
  // 17 + 8 + 40 + 16 + 16 = 97. A field added to the record ahead of this point shifts it and all
  // offsets derived from it.
  const std::size_t flag = state + 8 + 5 * 8 + 2 * 8 + 2 * 8; // paths, variants, reason, two lists, test, origin
  const std::size_t differences = flag + 8 + 8;               // the flag, the note
  const std::size_t kind = differences + 8;
  // 121 + 8 for the kind, 80 for the two compared items and 8 for the label give 217; the
  // allowance follows at 225.
  const std::size_t view = kind + 8 + 2 * (8 + 3 * 8 + 8) + 8;
  // The enumerated cases use the first value past the valid range, such as 8 for a kind of 0 to 7.
  // The two length cases claim far more than the record holds, so they must be refused by
  // comparing with the bytes left.
  const struct
  {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
    {"a state out of range", WithNumberAt(record, state, 9), "a file state 9 is out of range (0 to 8)"},
    {"a kind out of range", WithNumberAt(record, kind, 8), "a difference kind 8 is out of range (0 to 7)"},
    {"a view out of range", WithNumberAt(record, view, 4), "a library view 4 is out of range (0 to 3)"},
    {"an allowance out of range", WithNumberAt(record, view + 8, 4), "an allowance 4 is out of range (0 to 3)"},
    {"a flag that is neither", WithNumberAt(record, flag, 2), "a flag of 2"},
    {"a text longer than the record", WithNumberAt(record, 8, 1u << 30), "a text of 1073741824 goes beyond the record"},
    {"a list longer than the record", WithNumberAt(record, differences, 1ull << 60), "a list of 1152921504606846976 goes beyond"},
    {"cut short", record.substr(0, record.size() - 3), "the record is cut short"},
    {"bytes after it", record + "x", "1 byte(s) after the end of the record"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::size_t index = 0;
    FileStatus got;
    // Caught by hand rather than with EXPECT_THROW, so that the message can be compared too; a
    // decode that succeeds reaches ADD_FAILURE.
    try
    {
      kexstats_tool::DecodeRecord(c.bytes.data(), c.bytes.size(), index, got);
      ADD_FAILURE() << "decoded";
    }
    catch (const kexstats_tool::WireError& iError)
    {
      // Position 0 means the message begins with the expected text, so a case may give only the
      // start, as "a flag of 2" does.
      EXPECT_EQ(0u, std::string(iError.what()).find(c.error)) << iError.what();
    }
    // An empty answer means the property holds, and a record that DecodeRecord refuses must
    // satisfy it as well.
    EXPECT_EQ("", kexstats_tool::CheckWireRecord(c.bytes));
  }
  // This offset counts back 32 bytes from the end, so it depends on the record's last fields. No
  // particular error is asked for, only that the check's property holds.
  const std::string pairing = WithNumberAt(record, record.size() - 4 * 8, 2);
  EXPECT_EQ("", kexstats_tool::CheckWireRecord(pairing));
}

// Needs no state of its own; the parameter is the path of one corpus file.
class WireCorpus : public ::testing::TestWithParam<std::string>
{
};

TEST_P(WireCorpus, HoldsTheFuzzTargetsProperty)
{
  const std::string bytes = ReadBytes(GetParam());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ("", kexstats_tool::CheckWireRecord(bytes));
  // The seeds (*.record) are whole records, so that fuzzing starts from inputs that decode.
  if (std::filesystem::path(GetParam()).extension() == ".record")
  {
    std::size_t index = 0;
    FileStatus status;
    EXPECT_NO_THROW(kexstats_tool::DecodeRecord(bytes.data(), bytes.size(), index, status));
  }
}

// Makes one test for each path found in the corpus directory, so a new input needs only a file
// there, with the extension .record if it must decode.
INSTANTIATE_TEST_SUITE_P(Fuzz, WireCorpus, ::testing::ValuesIn(PathsInDirectory(KEXSTATS_WIRE_CORPUS_DIR)), CorpusTestName);
} // namespace
