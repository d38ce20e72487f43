// Tests of the foundation layer: KEXString, KEXChar, KEXUnicodeString, KEXRawCollPV, the
// buffered file functions, KEXGetEnv and KEXMakePath.
#include "KEXChar.h"
#include "KEXFile.h"
#include "KEXRawCollPV.h"
#include "KEXString.h"
#include "KEXSystem.h"
#include "KEXUnicodeString.h"
#include "kex_text.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A path of its own for each test, in a scratch directory of this process's own: CTest runs
// the tests of one program in parallel processes.
std::string TempPath(const std::string& iName)
{
  // One directory serves the whole process: it is made on the first call and goes when the process
  // exits. The test's name goes in front, so the same iName in two tests gives two files;
  // "missing" asked for by OpenFailures becomes "OpenFailures_missing". There must be a running
  // test, because current_test_info() is null outside one.
  static const ScratchDir scratch;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return scratch.File(std::string(test->name()) + "_" + iName);
}

// A function that returns a value cannot use ASSERT_ macros, so a failed open is recorded and the
// test runs on. The handle then keeps its 0, which the file functions refuse, so the calls that
// follow fail too instead of reaching some other file.
unsigned int OpenOrFail(const std::string& iPath, const char* iMode)
{
  KEXUnicodeString path(iPath.c_str());
  unsigned int handle = 0;
  EXPECT_EQ(0, KEXFOpen(&path, iMode, &handle)) << iPath << " mode " << iMode;
  EXPECT_NE(0u, handle);
  return handle;
}

// The way the library moves bytes: one per call, through a done count preset to 0.
bool WriteOneByte(unsigned int iHandle, unsigned char iByte)
{
  unsigned int done = 0;
  return KEXFWrite(iHandle, &iByte, 1, &done) == 0 && done == 1;
}

bool ReadOneByte(unsigned int iHandle, unsigned char& oByte)
{
  unsigned int done = 0;
  // Both parts are needed: at the end of the data a read succeeds with a count of 0, so the status
  // alone would pass off an untouched oByte as data.
  return KEXFRead(iHandle, &oByte, 1, &done) == 0 && done == 1;
}

// Every operation on a handle that is not (or no longer) open fails and moves nothing.
void ExpectHandleRejected(unsigned int iHandle)
{
  unsigned char byte = 'x';
  // The 7 is a marker. A call that failed without setting its count would leave 7 there, and the
  // check for 0 would show it.
  unsigned int done = 7;
  EXPECT_NE(0, KEXFRead(iHandle, &byte, 1, &done));
  EXPECT_EQ(0u, done);
  done = 7;
  EXPECT_NE(0, KEXFWrite(iHandle, &byte, 1, &done));
  EXPECT_EQ(0u, done);
  EXPECT_NE(0, KEXFFlush(iHandle));
  // KEXFEof gives 1 while there is more to read, so a loop on "== 1" also ends on a bad handle
  // instead of running forever.
  EXPECT_NE(1, KEXFEof(iHandle));
  EXPECT_NE(0, KEXFClose(iHandle));
}

// --- KEXString and KEXChar ---

TEST(KEXStringTest, HoldsEveryByteIncludingNul)
{
  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  // The first byte is NUL, so construction from C text would give an empty string here; the bytes
  // have to go in with their length.
  const KEXString text = ToKEXString(all);
  ASSERT_EQ(256, text.GetLengthInChar());
  EXPECT_EQ(all, Bytes(text));
  EXPECT_EQ('\0', static_cast<char>(text[0]));
}

TEST(KEXStringTest, EqualityLooksAtEveryByte)
{
  // The explicit length 3 keeps the bytes after the NUL, which a plain literal would lose. The two
  // strings differ only in their last byte, so a comparison that stopped at the NUL would call
  // them equal.
  const KEXString withNulB = ToKEXString(std::string("a\0b", 3));
  const KEXString withNulC = ToKEXString(std::string("a\0c", 3));
  const KEXString shortA("a");

  // Equality is held to exactly 1, while inequality below is held only to "not 0".
  EXPECT_EQ(1, withNulB == ToKEXString(std::string("a\0b", 3)));
  EXPECT_EQ(0, withNulB == withNulC);
  EXPECT_NE(0, withNulB != withNulC);
  EXPECT_EQ(0, withNulB != ToKEXString(std::string("a\0b", 3)));
  // As C text both sides read "a"; only the lengths, 1 and 3, tell them apart.
  EXPECT_EQ(0, shortA == withNulB);
  EXPECT_NE(0, shortA != withNulB);
  EXPECT_EQ(1, KEXString() == KEXString(""));
}

TEST(KEXStringTest, EqualityWithCText)
{
  struct Case
  {
    const char* description;
    KEXString text;
    const char* other;
    bool equal;
  };
  // Null counts as empty text, so it equals the empty string and nothing longer. In the last row
  // the string has 3 bytes and the C text ends after 1, so a match up to the NUL is not enough.
  const Case cases[] = {
      {"same text", KEXString("abc"), "abc", true},
      {"prefix of the string", KEXString("abc"), "ab", false},
      {"string is a prefix", KEXString("ab"), "abc", false},
      {"empty and empty", KEXString(), "", true},
      {"empty and null", KEXString(), nullptr, true},
      {"text and null", KEXString("a"), nullptr, false},
      {"embedded NUL stops the C text", ToKEXString(std::string("a\0b", 3)), "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.equal, (c.text == c.other) != 0) << c.description;
}

TEST(KEXStringTest, ConstructionAndAssignmentFromText)
{
  KEXString text(static_cast<const char*>(nullptr));
  EXPECT_EQ(0, text.GetLengthInChar());
  text = "hello";
  EXPECT_EQ(1, text == "hello");
  text = static_cast<const char*>(nullptr);
  EXPECT_EQ(0, text.GetLengthInChar());

  KEXString copy(KEXString("abc"));
  KEXString assigned;
  assigned = copy;
  // Changing the source after the assignment shows that the two strings do not share their text.
  copy = "changed";
  EXPECT_EQ(1, assigned == "abc");
}

TEST(KEXStringTest, ConversionToCTextIsNeverNullAndNulTerminated)
{
  const KEXString empty;
  const char* emptyText = empty;
  ASSERT_NE(nullptr, emptyText);
  EXPECT_STREQ("", emptyText);

  const KEXString text("abc");
  const char* cText = text;
  EXPECT_STREQ("abc", cText);
  EXPECT_EQ('\0', cText[3]);
}

TEST(KEXStringTest, StripRemovesRunsAtBothEnds)
{
  struct Case
  {
    const char* description;
    const char* text;
    char stripped;
    const char* expected;
  };
  // Stripping stops at the first other character from each end: " \ta\t " stripped of blanks loses
  // one blank on each side and keeps its tabs, even though they are white space too.
  const Case cases[] = {
      {"runs at both ends", "  a b  ", ' ', "a b"},
      {"run at the start only", "\t\tx", '\t', "x"},
      {"run at the end only", "x\n\n", '\n', "x"},
      {"inner characters stay", "a  b", ' ', "a  b"},
      {"only the given character", " \ta\t ", ' ', "\ta\t"},
      {"nothing but the character", "   ", ' ', ""},
      {"empty text", "", ' ', ""},
      {"character absent", "abc", ' ', "abc"},
  };
  for (const Case& c : cases)
  {
    const KEXString text(c.text);
    const KEXString result = text.Strip(KEXString::KEXStripBothEnds, KEXChar(c.stripped));
    EXPECT_EQ(std::string(c.expected), Bytes(result)) << c.description;
    EXPECT_EQ(1, text == c.text) << c.description << ": Strip must not change its object";
  }
  // Pins the enumerator's number, so that reordering the enum shows up here.
  EXPECT_EQ(3, static_cast<int>(KEXString::KEXStripBothEnds));
}

TEST(KEXStringTest, StripCanRemoveNulBytes)
{
  // Of the 6 bytes, two NULs go at the front and one at the end. The NUL between a and b stays,
  // which leaves 3 bytes.
  const KEXString text = ToKEXString(std::string("\0\0a\0b\0", 6));
  const KEXString result = text.Strip(KEXString::KEXStripBothEnds, KEXChar('\0'));
  EXPECT_EQ(std::string("a\0b", 3), Bytes(result));
}

TEST(KEXStringTest, StreamInsertionWritesNulBytesToo)
{
  const std::string bytes("x\0y\0", 4);
  std::ostringstream out;
  // The bar after the text shows that output goes on past a trailing NUL: 4 bytes and the bar make
  // 5.
  out << ToKEXString(bytes) << KEXString("|");
  EXPECT_EQ(bytes + "|", out.str());
}

// Texts on both sides of the inline limit (23 bytes), with a NUL inside, reached by every
// way a string changes: the value must never depend on which form holds it.
TEST(KEXStringTest, EveryLengthAcrossTheInlineLimitKeepsItsBytesThroughEachOperation)
{
  // Letters run on from iFirst with a NUL at index 1, so length 4 from 'a' gives a, NUL, c, d.
  // Lengths 0 and 1 are too short to hold the NUL, and length 2 ends with it.
  const auto textOfLength = [](std::size_t iLength, char iFirst) {
    std::string bytes;
    for (std::size_t index = 0; index < iLength; ++index) bytes += index == 1 ? '\0' : static_cast<char>(iFirst + index % 26);
    return bytes;
  };
  const std::size_t lengths[] = {0, 1, 2, 21, 22, 23, 24, 25, 47, 48, 49, 100, 1000};
  for (const std::size_t length : lengths)
  {
    const std::string bytes = textOfLength(length, 'a');
    const KEXString built = ToKEXString(bytes);
    ASSERT_EQ(bytes, Bytes(built)) << "length " << length;
    const char* cText = built;
    EXPECT_EQ('\0', cText[length]) << "length " << length;

    KEXString copy(built);
    EXPECT_EQ(1, copy == built) << "length " << length;
    KEXString moved(std::move(copy));
    EXPECT_EQ(bytes, Bytes(moved)) << "length " << length;
    // A moved-from string must be empty, which is more than the standard library promises for its
    // own strings, and it must still take new text, as the append below shows.
    EXPECT_EQ(0, copy.GetLengthInChar()) << "length " << length;
    copy += KEXChar('z');
    EXPECT_EQ("z", Bytes(copy)) << "length " << length;

    for (const std::size_t otherLength : lengths)
    {
      const std::string otherBytes = textOfLength(otherLength, 'A');
      KEXString target = ToKEXString(otherBytes);
      // The two texts start from 'a' and 'A', so they already differ in their first byte. Only the
      // pair of two empty strings is expected to be equal.
      EXPECT_EQ(length == otherLength && bytes == otherBytes, (target == built) != 0);
      // The 13 lengths make 169 pairs, so short text lands on long, long on short, and each form
      // on its own kind.
      target = built;
      EXPECT_EQ(bytes, Bytes(target)) << length << " over " << otherLength;
      EXPECT_EQ(1, target == built) << length << " over " << otherLength;
      // Adding one character to a copy of 23 bytes makes 24, which carries the string over the
      // inline limit in the middle of an append.
      target += KEXChar('!');
      EXPECT_EQ(bytes + "!", Bytes(target)) << length << " over " << otherLength;
      EXPECT_EQ(bytes, Bytes(built)) << "a copy shares no bytes with its source";
      KEXString movedOver = ToKEXString(otherBytes);
      movedOver = std::move(target);
      EXPECT_EQ(bytes + "!", Bytes(movedOver)) << length << " over " << otherLength;
      // C text stops at the first NUL, so this part of the text has none.
      const std::string tail = bytes.size() > 2 ? bytes.substr(2) : std::string("x");
      // The tail starts after the NUL at index 1, so length 25 gives 23 bytes, just at the inline
      // limit. Texts of up to 2 bytes have no such tail and use "x" instead.
      movedOver = tail.c_str();
      EXPECT_EQ(tail, Bytes(movedOver)) << length << " over " << otherLength;
    }
  }
}

TEST(KEXStringTest, AssignmentFromItsOwnTextKeepsTheBytes)
{
  // The first text fits inline and the second does not, so both forms of storage meet an
  // assignment from themselves.
  for (const char* text : {"short text", "a text well past the inline limit of the string"})
  {
    KEXString string(text);
    const char* own = string;
    // The source lies inside the string that is being overwritten. An assignment that released or
    // overwrote its buffer before copying would read lost bytes; "short text" has to become "ort
    // text".
    string = own + 2;
    EXPECT_EQ(std::string(text + 2), Bytes(string));
    KEXString& alias = string;
    // Plain self-assignment, through a reference; it must leave the text as the line above made
    // it.
    string = alias;
    EXPECT_EQ(std::string(text + 2), Bytes(string));
  }
}

TEST(KEXCharTest, RoundTripsEveryByteAndCompares)
{
  for (int value = -128; value < 128; ++value)
  {
    const char byte = static_cast<char>(value);
    EXPECT_EQ(byte, static_cast<char>(KEXChar(byte)));
  }
  EXPECT_NE(0, KEXChar('a') == KEXChar('a'));
  EXPECT_EQ(0, KEXChar('a') == KEXChar('b'));
}

// --- KEXUnicodeString ---

TEST(KEXUnicodeStringTest, NullGivesTheEmptyString)
{
  KEXUnicodeString fromNull(static_cast<const char*>(nullptr));
  EXPECT_STREQ("", fromNull.ConvertToChar());

  KEXUnicodeString text("abc");
  text = static_cast<const char*>(nullptr);
  ASSERT_NE(nullptr, text.ConvertToChar());
  EXPECT_STREQ("", text.ConvertToChar());
  EXPECT_EQ(0, text.GetLengthInChar());

  const KEXUnicodeString empty;
  ASSERT_NE(nullptr, empty.ConvertToChar());
  EXPECT_STREQ("", empty.ConvertToChar());
}

TEST(KEXUnicodeStringTest, LengthCountsCharactersAndIsZeroOnlyWhenEmpty)
{
  struct Case
  {
    const char* description;
    const char* utf8;
    int length;
  };
  // Continuation bytes add nothing after a lead byte, so the six bytes of the three-byte row count
  // as 2. A run of them at the start counts as one: "\x80\x80" and "a" give 2. Without that, a
  // lone "\x80" would have length 0 and pass for an empty string. The last literal is split
  // because the "a" would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"empty", "", 0},
      {"one ASCII character", "a", 1},
      {"ASCII path", "/tmp/x.stats", 12},
      {"two-byte character", "\xC3\xA9", 1},
      {"three-byte characters", "\xE6\x97\xA5\xE6\x9C\xAC", 2},
      {"four-byte character and ASCII", "\xF0\x9F\x98\x80!", 2},
      {"a lone continuation byte is not empty", "\x80", 1},
      {"continuation bytes before ASCII", "\x80\x80" "a", 2},
  };
  for (const Case& c : cases)
  {
    const KEXUnicodeString text(c.utf8);
    EXPECT_EQ(c.length, text.GetLengthInChar()) << c.description;
    // Malformed UTF-8 has to come back byte for byte too, neither repaired nor refused.
    EXPECT_STREQ(c.utf8, text.ConvertToChar()) << c.description;
  }
}

TEST(KEXUnicodeStringTest, CopiesAreIndependent)
{
  KEXUnicodeString original("first");
  const KEXUnicodeString copy(original);
  KEXUnicodeString assigned;
  assigned = original;
  original = "second";
  EXPECT_STREQ("first", copy.ConvertToChar());
  EXPECT_STREQ("first", assigned.ConvertToChar());
}

// --- KEXRawCollPV ---

TEST(KEXRawCollPVTest, StartsEmptyWhateverTheCapacityHint)
{
  for (const int hint : {0, 1, 16})
  {
    const KEXRawCollPV collection(hint);
    EXPECT_EQ(0, collection.Size()) << "hint " << hint;
  }
}

TEST(KEXRawCollPVTest, KeepsAppendOrderWithOneBasedIndexAcrossGrowth)
{
  int objects[100];
  KEXRawCollPV collection(0);
  // Append returns the position of the new entry, counted from 1, so objects[0] is at position 1
  // and objects[99] at position 100.
  for (int index = 0; index < 100; ++index) EXPECT_EQ(index + 1, collection.Append(&objects[index]));
  ASSERT_EQ(100, collection.Size());
  for (int position = 1; position <= 100; ++position) EXPECT_EQ(&objects[position - 1], collection[position]);

  // Indexing a collection that is not const gives the slot itself, so this replaces the entry at
  // position 5 and leaves its neighbours where they were.
  collection[5] = nullptr;
  EXPECT_EQ(nullptr, collection[5]);
  const KEXRawCollPV& constView = collection;
  EXPECT_EQ(&objects[5], constView[6]);
}

TEST(KEXRawCollPVTest, RemoveAllEmptiesAndLeavesObjectsAlone)
{
  std::string* object = new std::string("still here");
  KEXRawCollPV collection(0);
  collection.Append(object);
  // A null pointer is an entry like any other and takes up a position.
  collection.Append(nullptr);
  // The 1 reports success and is not a count, since two entries were removed. The collection does
  // not own what it points to, so the string is still there to be deleted below.
  EXPECT_EQ(1, collection.RemoveAll(KEXCollec::KEXCollec_KeepObjects));
  EXPECT_EQ(0, collection.Size());
  EXPECT_EQ("still here", *object);
  delete object;

  // After RemoveAll the positions start from 1 again. The entry is the collection's own address,
  // kept as a plain pointer.
  EXPECT_EQ(1, collection.Append(&collection));
  EXPECT_EQ(&collection, collection[1]);
  EXPECT_EQ(1, static_cast<int>(KEXCollec::KEXCollec_KeepObjects));
}

// Swap hands the storage itself over: a slot reached before the swap is a slot of the other
// collection afterwards, and neither side allocates or loses an entry.
TEST(KEXRawCollPVTest, SwapExchangesEntriesAndStorage)
{
  int objects[3];
  KEXRawCollPV one(0);
  one.Append(&objects[0]);
  one.Append(&objects[1]);
  KEXRawCollPV other(0);
  // This is the address of the slot, not of the object in it, so the check after the swap can tell
  // storage handed over from entries copied into new storage.
  void** slotOfOne = &one[2];

  one.Swap(other);
  EXPECT_EQ(0, one.Size());
  ASSERT_EQ(2, other.Size());
  EXPECT_EQ(slotOfOne, &other[2]);
  EXPECT_EQ(&objects[0], other[1]);

  // The side that received the empty storage must still be able to grow. The swap back then runs
  // from the other object, with entries on both sides.
  one.Append(&objects[2]);
  other.Swap(one);
  ASSERT_EQ(1, other.Size());
  EXPECT_EQ(&objects[2], other[1]);
  ASSERT_EQ(2, one.Size());
  EXPECT_EQ(&objects[1], one[2]);
  one.Swap(one);
  EXPECT_EQ(2, one.Size());
}

// --- file functions ---

TEST(KEXFileTest, WrittenBytesReadBackAndEndOfDataIsSeen)
{
  const std::string path = TempPath("abc");
  const unsigned int writer = OpenOrFail(path, "w");
  for (const char byte : std::string("abc")) EXPECT_TRUE(WriteOneByte(writer, static_cast<unsigned char>(byte)));
  EXPECT_EQ(0, KEXFClose(writer));
  EXPECT_EQ("abc", ReadBytes(path));

  const unsigned int reader = OpenOrFail(path, "r");
  std::string back;
  // KEXFEof answers 1 as long as bytes remain, the reverse of what its name suggests. The ASSERT
  // inside also ends the loop if a read fails without moving on.
  while (KEXFEof(reader) == 1)
  {
    unsigned char byte = 0;
    ASSERT_TRUE(ReadOneByte(reader, byte));
    back += static_cast<char>(byte);
  }
  EXPECT_EQ("abc", back);
  unsigned char byte = 0;
  unsigned int done = 9;
  // The end of the data is not an error: the status is 0 and only the count of 0 tells. The preset
  // 9 shows that the call really sets the count.
  EXPECT_EQ(0, KEXFRead(reader, &byte, 1, &done)) << "a read at the end of the data succeeds";
  EXPECT_EQ(0u, done);
  EXPECT_EQ(0, KEXFClose(reader));
  std::remove(path.c_str());
}

TEST(KEXFileTest, WriteModeEmptiesAnExistingFile)
{
  const std::string path = TempPath("old");
  WriteBytes(path, "old contents");
  const unsigned int writer = OpenOrFail(path, "w");
  EXPECT_TRUE(WriteOneByte(writer, 'n'));
  EXPECT_EQ(0, KEXFClose(writer));
  EXPECT_EQ("n", ReadBytes(path));
  std::remove(path.c_str());
}

TEST(KEXFileTest, EmptyFileIsAtItsEndAtOnce)
{
  const std::string path = TempPath("empty");
  WriteBytes(path, "");
  const unsigned int reader = OpenOrFail(path, "r");
  // The end is seen before any read was tried, unlike C's feof, which turns true only after a read
  // has run into it.
  EXPECT_NE(1, KEXFEof(reader));
  unsigned char byte = 0;
  EXPECT_FALSE(ReadOneByte(reader, byte));
  EXPECT_EQ(0, KEXFClose(reader));
  std::remove(path.c_str());
}

TEST(KEXFileTest, OpenFailures)
{
  const std::string existing = TempPath("existing");
  WriteBytes(existing, "x");
  struct Case
  {
    const char* description;
    std::string path;
    const char* mode;
  };
  // The mode rows use a file that exists and can be opened, so the mode alone is the reason to
  // refuse; even "rb" is not taken for "r".
  const Case cases[] = {
      {"missing file for reading", TempPath("missing"), "r"},
      {"directory for reading", testing::TempDir(), "r"},
      {"directory for writing", testing::TempDir(), "w"},
      {"file in a missing directory", TempPath("no_such_dir") + "/file", "w"},
      {"append mode", existing, "a"},
      {"read-write mode", existing, "r+"},
      {"binary read mode", existing, "rb"},
      {"empty mode", existing, ""},
      {"empty path", "", "r"},
  };
  for (const Case& c : cases)
  {
    KEXUnicodeString path(c.path.c_str());
    // An arbitrary value that a failing open must not overwrite, so a caller's handle variable
    // keeps its meaning after a failure.
    unsigned int handle = 12345;
    EXPECT_NE(0, KEXFOpen(&path, c.mode, &handle)) << c.description;
    EXPECT_EQ(12345u, handle) << c.description << ": the handle must stay untouched";
  }
  KEXUnicodeString path(existing.c_str());
  unsigned int handle = 0;
  EXPECT_NE(0, KEXFOpen(nullptr, "r", &handle));
  EXPECT_NE(0, KEXFOpen(&path, nullptr, &handle));
  EXPECT_NE(0, KEXFOpen(&path, "r", nullptr));
  EXPECT_EQ("x", ReadBytes(existing)) << "failed opens must leave the file alone";
  std::remove(existing.c_str());
}

TEST(KEXFileTest, HandleZeroIsRejected) { ExpectHandleRejected(0); }

TEST(KEXFileTest, ClosedHandlesAreRejected)
{
  const std::string path = TempPath("closed");
  WriteBytes(path, "data");
  const unsigned int reader = OpenOrFail(path, "r");
  ASSERT_EQ(0, KEXFClose(reader));
  ExpectHandleRejected(reader);

  const unsigned int writer = OpenOrFail(path, "w");
  ASSERT_EQ(0, KEXFClose(writer));
  ExpectHandleRejected(writer);
  std::remove(path.c_str());
}

TEST(KEXFileTest, StaleHandleDoesNotReachAFileOpenedLater)
{
  const std::string path = TempPath("stale");
  WriteBytes(path, "data");
  const unsigned int stale = OpenOrFail(path, "w");
  ASSERT_EQ(0, KEXFClose(stale));

  const unsigned int current = OpenOrFail(path, "w");
  // Opening the same path again right after the close must give another number. If it were reused,
  // a write or close through the old handle would hit the new file.
  EXPECT_NE(stale, current);
  EXPECT_FALSE(WriteOneByte(stale, 's'));
  EXPECT_TRUE(WriteOneByte(current, 'c'));
  EXPECT_NE(0, KEXFClose(stale));
  EXPECT_EQ(0, KEXFClose(current)) << "closing the stale handle must not close the current one";
  EXPECT_EQ("c", ReadBytes(path));
  std::remove(path.c_str());
}

TEST(KEXFileTest, HandlesKeepToTheirDirection)
{
  const std::string path = TempPath("direction");
  WriteBytes(path, "r");
  const unsigned int reader = OpenOrFail(path, "r");
  unsigned int done = 7;
  const unsigned char byte = 'w';
  EXPECT_NE(0, KEXFWrite(reader, &byte, 1, &done));
  EXPECT_EQ(0u, done);
  // A flush counts as a write operation, so on a reading handle it fails rather than doing nothing
  // with success.
  EXPECT_NE(0, KEXFFlush(reader));
  EXPECT_EQ(0, KEXFClose(reader));
  EXPECT_EQ("r", ReadBytes(path));

  const unsigned int writer = OpenOrFail(path, "w");
  unsigned char in = 0;
  done = 7;
  EXPECT_NE(0, KEXFRead(writer, &in, 1, &done));
  EXPECT_EQ(0u, done);
  EXPECT_NE(1, KEXFEof(writer));
  EXPECT_EQ(0, KEXFClose(writer));
  std::remove(path.c_str());
}

TEST(KEXFileTest, AllByteValuesRoundTrip)
{
  const std::string path = TempPath("bytes");
  const unsigned int writer = OpenOrFail(path, "w");
  for (int value = 0; value < 256; ++value) ASSERT_TRUE(WriteOneByte(writer, static_cast<unsigned char>(value)));
  ASSERT_EQ(0, KEXFClose(writer));

  // The file is checked on its own before it is read back through the layer, because a change made
  // in writing and undone in reading would otherwise go unseen.
  const std::string onDisk = ReadBytes(path);
  ASSERT_EQ(256u, onDisk.size());
  const unsigned int reader = OpenOrFail(path, "r");
  for (int value = 0; value < 256; ++value)
  {
    EXPECT_EQ(static_cast<char>(value), onDisk[static_cast<std::size_t>(value)]);
    unsigned char byte = 0;
    ASSERT_TRUE(ReadOneByte(reader, byte));
    EXPECT_EQ(value, byte);
  }
  EXPECT_NE(1, KEXFEof(reader));
  EXPECT_EQ(0, KEXFClose(reader));
  std::remove(path.c_str());
}

// Larger than the layer's internal buffer (64 KiB), so refills and flushes happen mid-stream.
TEST(KEXFileTest, FileLargerThanTheBufferRoundTripsOneBytePerCall)
{
  // This is 196625 bytes: three full buffers and 17 bytes, so the last piece is a partial one.
  const std::size_t size = 3 * 64 * 1024 + 17;
  std::string expected(size, '\0');
  // The index / 251 term keeps the buffers from looking alike. With index * 7 alone the pattern
  // would repeat every 256 bytes, and a buffer read twice or swapped with another would pass. With
  // it, byte 0 is 0 while byte 65536 is 5, as 65536 / 251 is 261 and 261 & 0xFF is 5.
  for (std::size_t index = 0; index < size; ++index) expected[index] = static_cast<char>((index * 7 + index / 251) & 0xFF);

  const std::string path = TempPath("large");
  const unsigned int writer = OpenOrFail(path, "w");
  for (const char byte : expected) ASSERT_TRUE(WriteOneByte(writer, static_cast<unsigned char>(byte)));
  ASSERT_EQ(0, KEXFClose(writer));
  ASSERT_EQ(expected, ReadBytes(path));

  const unsigned int reader = OpenOrFail(path, "r");
  std::string back;
  back.reserve(size);
  while (KEXFEof(reader) == 1)
  {
    unsigned char byte = 0;
    ASSERT_TRUE(ReadOneByte(reader, byte));
    back += static_cast<char>(byte);
  }
  EXPECT_EQ(0, KEXFClose(reader));
  EXPECT_TRUE(back == expected) << "read " << back.size() << " of " << size << " bytes, or different ones";
  std::remove(path.c_str());
}

TEST(KEXFileTest, MultiByteCallsRoundTrip)
{
  const std::string expected(70 * 1024, 'q');
  const std::string path = TempPath("block");
  const unsigned int writer = OpenOrFail(path, "w");
  unsigned int done = 0;
  // One call of 71680 bytes is more than the 64 KiB buffer holds, so the layer has to pass data on
  // within the call and still count all of it.
  ASSERT_EQ(0, KEXFWrite(writer, expected.data(), static_cast<unsigned int>(expected.size()), &done));
  EXPECT_EQ(expected.size(), done);
  EXPECT_EQ(0, KEXFFlush(writer));
  // The file is read while the writer is still open, so its last bytes can only have come from the
  // flush.
  EXPECT_EQ(expected, ReadBytes(path)) << "a flush writes out the buffered bytes";
  ASSERT_EQ(0, KEXFClose(writer));

  const unsigned int reader = OpenOrFail(path, "r");
  // Asking for 10 bytes more than the file has gives a short read: status 0 and the number of
  // bytes that were there.
  std::vector<char> back(expected.size() + 10);
  ASSERT_EQ(0, KEXFRead(reader, back.data(), static_cast<unsigned int>(back.size()), &done));
  EXPECT_EQ(expected.size(), done);
  EXPECT_EQ(expected, std::string(back.data(), done));
  EXPECT_EQ(0, KEXFClose(reader));
  std::remove(path.c_str());
}

// /dev/full takes the open but fails every write, so the failure appears only when the
// buffered bytes go out.
TEST(KEXFileTest, WriteErrorOnFlushIsReportedByFlushAndClose)
{
  KEXUnicodeString path("/dev/full");
  unsigned int handle = 0;
  ASSERT_EQ(0, KEXFOpen(&path, "w", &handle)) << "/dev/full is needed for this test";
  // These writes succeed because three bytes only reach the buffer; the device has not seen them
  // yet.
  for (const char byte : std::string("abc")) EXPECT_TRUE(WriteOneByte(handle, static_cast<unsigned char>(byte)));
  EXPECT_NE(0, KEXFFlush(handle));
  EXPECT_FALSE(WriteOneByte(handle, 'd')) << "no write may succeed after lost bytes";
  // The error stays with the handle: a second flush must not report success just because nothing
  // is left to write, and the close reports it again.
  EXPECT_NE(0, KEXFFlush(handle));
  EXPECT_NE(0, KEXFClose(handle));
}

TEST(KEXFileTest, WriteErrorOnCloseIsReported)
{
  KEXUnicodeString path("/dev/full");
  unsigned int handle = 0;
  ASSERT_EQ(0, KEXFOpen(&path, "w", &handle)) << "/dev/full is needed for this test";
  EXPECT_TRUE(WriteOneByte(handle, 'a'));
  // With no flush before it, the close is the first call to meet the device, so a caller that
  // ignores its result would never learn of the lost byte.
  EXPECT_NE(0, KEXFClose(handle));
}

TEST(KEXFileTest, ManyFilesOpenAtOnceStayApart)
{
  std::vector<std::string> paths;
  std::vector<unsigned int> handles;
  for (int index = 0; index < 50; ++index)
  {
    paths.push_back(TempPath("many" + std::to_string(index)));
    handles.push_back(OpenOrFail(paths.back(), "w"));
  }
  // Writing starts once all 50 handles are open. The letters repeat after 26 files, so index 26
  // writes 'A' again, but neighbouring files always differ.
  for (std::size_t index = 0; index < handles.size(); ++index)
    EXPECT_TRUE(WriteOneByte(handles[index], static_cast<unsigned char>('A' + index % 26)));
  for (std::size_t index = 0; index < handles.size(); ++index)
  {
    EXPECT_EQ(0, KEXFClose(handles[index]));
    // Each file is checked right after its own close, while the later ones are still open, so its
    // byte cannot depend on their being closed.
    EXPECT_EQ(std::string(1, static_cast<char>('A' + index % 26)), ReadBytes(paths[index]));
    std::remove(paths[index].c_str());
  }
}

// --- environment and paths ---

TEST(KEXGetEnvTest, UnsetVariableGivesNullOrEmpty)
{
  const char* name = "KEXSTATS_FOUNDATION_TEST_UNSET_VARIABLE";
  ::unsetenv(name);
  const char* value = KEXGetEnv(name);
  // Either answer is allowed for an unset variable, so callers must test for null before they look
  // at the text.
  EXPECT_TRUE(value == nullptr || *value == '\0');
}

TEST(KEXGetEnvTest, SetVariableGivesItsValue)
{
  const char* name = "KEXSTATS_FOUNDATION_TEST_SET_VARIABLE";
  ASSERT_EQ(0, ::setenv(name, "some value", 1));
  const char* value = KEXGetEnv(name);
  ASSERT_NE(nullptr, value);
  EXPECT_STREQ("some value", value);
  ::unsetenv(name);
}

TEST(KEXMakePathTest, JoinsDirectoryAndFileName)
{
  struct Case
  {
    const char* description;
    const char* directory;
    const char* fileName;
    const char* expected;
  };
  // A slash is added only between two parts that need one. With an empty directory there must be
  // none, or the relative "run.stats" would turn into "/run.stats" in the root directory.
  const Case cases[] = {
      {"plain join", "/data/out", "run.stats", "/data/out/run.stats"},
      {"trailing slash not doubled", "/data/out/", "run.stats", "/data/out/run.stats"},
      {"empty directory gives the file name", "", "run.stats", "run.stats"},
      {"relative directory", "out", "a.txt", "out/a.txt"},
      {"root directory", "/", "a.txt", "/a.txt"},
      {"non-ASCII names", "/d\xC3\xA9j\xC3\xA0", "\xE6\x97\xA5.stats", "/d\xC3\xA9j\xC3\xA0/\xE6\x97\xA5.stats"},
  };
  for (const Case& c : cases)
  {
    KEXUnicodeString directory(c.directory);
    KEXUnicodeString fileName(c.fileName);
    // The joined path replaces the text of the first argument, so a caller that still needs the
    // bare directory must copy it beforehand.
    EXPECT_EQ(0, KEXMakePath(&directory, &fileName)) << c.description;
    EXPECT_STREQ(c.expected, directory.ConvertToChar()) << c.description;
    EXPECT_STREQ(c.fileName, fileName.ConvertToChar()) << c.description << ": the file name must stay";
  }
}

TEST(KEXMakePathTest, NullArgumentsFail)
{
  KEXUnicodeString directory("/dir");
  KEXUnicodeString fileName("f");
  EXPECT_NE(0, KEXMakePath(nullptr, &fileName));
  EXPECT_NE(0, KEXMakePath(&directory, nullptr));
  // A failed join leaves the directory as it was, with no slash or partial name added.
  EXPECT_STREQ("/dir", directory.ConvertToChar());
}
} // namespace
