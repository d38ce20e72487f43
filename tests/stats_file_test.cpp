// Tests of the stats file reader and writer, field by field and byte for byte, on small
// files in a scratch directory; test subclasses reach the protected operations.
#include "KEXStatsTreeReadableFile.h"
#include "KEXStatsTreeWritableFile.h"
#include "kex_text.h"
#include "member_access.h"
#include "scratch_dir.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The counter is an int because a char cannot reach 256, which would make the loop endless.
// Element i of the result is the byte with value i.
std::string AllBytes()
{
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own scratch
// directory and with file numbers from 0.
class StatsFileTest : public ::testing::Test
{
protected:
  // A file holding exactly iBytes.
  std::string FileWith(const std::string& iBytes)
  {
    // Input and output files draw on the same counter, so a test can make as many as it likes
    // without one overwriting another.
    const std::string path = mDir.File("input" + std::to_string(mFiles++));
    WriteBytes(path, iBytes);
    return path;
  }

  // What the writer puts in a new file through iWrite, which also gives the result expected
  // of every call.
  std::string Written(const std::function<void(KEXStatsTreeWritableFile&)>& iWrite)
  {
    const std::string path = mDir.File("output" + std::to_string(mFiles++));
    {
      // The inner scope ends the writer's life before ReadBytes looks at the file; bytes that the
      // writer still held back would otherwise be missing from the result.
      KEXStatsTreeWritableFile writer(path.c_str());
      EXPECT_EQ(1, writer.IsFileOpen());
      iWrite(writer);
    }
    return ReadBytes(path);
  }

  ScratchDir mDir;
  int mFiles = 0;
};

// One row for the three field readers: the file's bytes, the expected return value, the text
// handed out and what is left unread. The test of ReadItemContent does not compare rest.
struct FieldCase
{
  const char* description;
  // A std::string and not a char pointer, so that a row can hold a NUL byte by giving its length,
  // as in std::string("a\0b|", 4).
  std::string bytes;
  int result;
  std::string text;
  std::string rest; // what the next read starts with
};

TEST_F(StatsFileTest, ReadNextFieldUnescapesOneField)
{
  const FieldCase cases[] = {
      {"a lone bar is the empty field and consumes only itself", "|x|", 1, "", "x|"},
      {"escaped bar and backslash", "p\\|q\\\\r|next", 1, "p|q\\r", "next"},
      {"a backslash before an ordinary byte is dropped", "\\x|", 1, "x", ""},
      {"an escaped bar does not end the field", "\\||", 1, "|", ""},
      {"an escaped bar at the end of the field", "a\\||b", 1, "a|", "b"},
      {"an escaped line feed", "\\\n|", 1, "\n", ""},
      {"line feeds and tabs stand raw and are kept", "\n\t\td|", 1, "\n\t\td", ""},
      {"spaces and carriage returns are kept", " a \r|", 1, " a \r", ""},
      {"a NUL byte is an ordinary byte", std::string("a\0b|", 4), 1, std::string("a\0b", 3), ""},
      {"bytes above 127 are ordinary bytes", "\xFF\x80|", 1, "\xFF\x80", ""},
      {"a second bar is the next field", "x||", 1, "x", "|"},
      {"no data at all", "", 0, "", ""},
      {"the data ends inside the field", "ab", 0, "ab", ""},
      {"the data ends after one byte", "a", 0, "a", ""},
      {"a lone trailing backslash", "a\\", 0, "a", ""},
      {"a backslash as the only byte", "\\", 0, "", ""},
      {"the data ends after an escaped byte", "a\\|", 0, "a|", ""},
  };
  for (const FieldCase& row : cases)
  {
    SCOPED_TRACE(row.description);
    // The path is a temporary string that is gone after this line, so the reader may use the
    // pointer in its constructor but must not keep it.
    KEXStatsTreeReadableFile reader(FileWith(row.bytes).c_str());
    // Starting with other text shows that the reader replaces the whole string, even when the
    // field is empty or there is no data.
    KEXString text("left over");
    EXPECT_EQ(row.result, ReaderAccess::NextField(reader, text));
    EXPECT_EQ(row.text, Bytes(text));
    // Rest comes last because it reads on from where the field ended; it shows that the closing
    // bar was consumed and nothing behind it.
    EXPECT_EQ(row.rest, ReaderAccess::Rest(reader));
  }
}

TEST_F(StatsFileTest, ReadItemContentIsTheUntrimmedField)
{
  // These fields follow the rules of ReadNextField. What sets them apart from type names is that
  // white space at either end belongs to the content and has to survive.
  const FieldCase cases[] = {
      {"escapes", "p\\|q\\\\r|", 1, "p|q\\r", ""},
      {"white space is kept", " \n\tRun \t|", 1, " \n\tRun \t", ""},
      {"the data ends inside the field", "Run", 0, "Run", ""},
      {"a lone trailing backslash", "Run\\", 0, "Run", ""},
      {"no data", "", 0, "", ""},
  };
  for (const FieldCase& row : cases)
  {
    SCOPED_TRACE(row.description);
    KEXStatsTreeReadableFile reader(FileWith(row.bytes).c_str());
    KEXString text("left over");
    EXPECT_EQ(row.result, reader.ReadItemContent(text));
    EXPECT_EQ(row.text, Bytes(text));
  }
}

TEST_F(StatsFileTest, ReadTypeNameTrimsSpacesTabsAndLineFeeds)
{
  // Here the result says whether a name is left after trimming, not whether a bar was found:
  // "\n\tab" without a bar gives 1 and "ab", where ReadNextField returns 0 for a field cut short.
  // A 0 is how a caller sees the end of a list of children. Escapes are resolved before trimming,
  // so an escaped space is trimmed as well.
  const FieldCase cases[] = {
      {"the writer's line feed and tabs", "\n\t\td|", 1, "d", ""},
      {"a lone bar ends a list of children", "|", 0, "", ""},
      {"spaces and tabs only end a list too", " \t \t|", 0, "", ""},
      {"line feeds only", "\n\n|", 0, "", ""},
      {"white space on both sides in any mix", "\n \t s \t\n |", 1, "s", ""},
      {"white space inside the name is kept", "\na b|", 1, "a b", ""},
      {"white space inside is kept after leading white space", "\n\t a\t\n b \n|", 1, "a\t\n b", ""},
      {"an escaped line feed before the name is trimmed", "\\\n\ts|", 1, "s", ""},
      {"a carriage return is not trimmed", "\r\ns|", 1, "\r\ns", ""},
      {"a trailing carriage return is not trimmed", "\ns\r|", 1, "s\r", ""},
      {"a vertical tab is not trimmed", "\v|", 1, "\v", ""},
      {"an escaped space is trimmed like any space", "\\ |", 0, "", ""},
      {"an escaped letter", "\n\\s|", 1, "s", ""},
      {"at the end of the data", "", 0, "", ""},
      {"a field cut short keeps and trims its partial text", "\n\tab", 1, "ab", ""},
      {"a field of white space cut short", "\n\t", 0, "", ""},
      {"the next field is left unread", "\nd|1.5|", 1, "d", "1.5|"},
  };
  for (const FieldCase& row : cases)
  {
    SCOPED_TRACE(row.description);
    KEXStatsTreeReadableFile reader(FileWith(row.bytes).c_str());
    KEXString text("left over");
    EXPECT_EQ(row.result, reader.ReadTypeName(text));
    EXPECT_EQ(row.text, Bytes(text));
    // A field that gives 0 still uses up its bar. Otherwise the bar that ends one list of children
    // would be read again as the end of the list around it.
    EXPECT_EQ(row.rest, ReaderAccess::Rest(reader));
  }
}

TEST_F(StatsFileTest, ReadOneCharAndIsEOF)
{
  KEXStatsTreeReadableFile reader(FileWith("a|").c_str());
  char byte = 0;
  EXPECT_EQ(0, ReaderAccess::AtEnd(reader));
  EXPECT_EQ(1, ReaderAccess::OneChar(reader, byte));
  EXPECT_EQ('a', byte);
  EXPECT_EQ(1, ReaderAccess::OneChar(reader, byte));
  EXPECT_EQ('|', byte);
  // The end is reported as soon as the last byte has been taken, without a failed read first,
  // unlike eof() of a standard stream.
  EXPECT_EQ(1, ReaderAccess::AtEnd(reader));
  EXPECT_EQ(0, ReaderAccess::OneChar(reader, byte));

  KEXStatsTreeReadableFile empty(FileWith("").c_str());
  // An empty file counts as open and is at its end at once; a file that could not be opened is at
  // its end too, so IsFileOpen is what tells them apart.
  EXPECT_EQ(1, empty.IsFileOpen());
  EXPECT_EQ(1, ReaderAccess::AtEnd(empty));
  EXPECT_EQ(0, ReaderAccess::OneChar(empty, byte));
}

TEST_F(StatsFileTest, EveryByteValueSurvivesWriteAndRead)
{
  const std::string all = AllBytes();
  const std::string path = mDir.File("all");
  {
    KEXStatsTreeWritableFile writer(path.c_str());
    // WriteOneChar puts bytes out raw, bar and backslash included, whereas WriteItemContent below
    // escapes those two. The file thus holds the 256 values in both forms.
    for (char byte : all) EXPECT_EQ(1, WriterAccess::OneChar(writer, byte));
    EXPECT_EQ(1, writer.WriteItemContent(ToKEXString(all)));
  }
  std::string escaped;
  for (char byte : all)
  {
    if (byte == '\\' || byte == '|') escaped += '\\';
    escaped += byte;
  }
  // 256 raw bytes, then 258 for the escaped text, as two values get a backslash, then the closing
  // bar: 515 bytes.
  EXPECT_EQ(all + escaped + "|", ReadBytes(path));

  KEXStatsTreeReadableFile reader(path.c_str());
  char byte = 0;
  for (char expected : all)
  {
    // ASSERT, because one missing byte would shift the remaining ones and fail nearly every later
    // comparison.
    ASSERT_EQ(1, ReaderAccess::OneChar(reader, byte));
    EXPECT_EQ(expected, byte);
  }
  KEXString content;
  EXPECT_EQ(1, reader.ReadItemContent(content));
  EXPECT_EQ(all, Bytes(content));
  EXPECT_EQ(1, ReaderAccess::AtEnd(reader));
}

TEST_F(StatsFileTest, ReaderThatCouldNotOpen)
{
  // The directory is a case of its own: on Linux it can be opened for reading and fails only when
  // bytes are asked of it, so a successful open call alone does not make a readable file.
  const std::string paths[] = {mDir.File("missing"), mDir.Path(), mDir.File("missing/below"), ""};
  for (const std::string& path : paths)
  {
    SCOPED_TRACE("path \"" + path + "\"");
    KEXStatsTreeReadableFile reader(path.c_str());
    EXPECT_EQ(0, reader.IsFileOpen());
    KEXString text("left over");
    EXPECT_EQ(0, reader.ReadItemContent(text));
    EXPECT_EQ("", Bytes(text));
    // The text is filled again before each operation, so that each is shown to clear it by itself.
    text = "left over";
    EXPECT_EQ(0, ReaderAccess::NextField(reader, text));
    EXPECT_EQ("", Bytes(text));
    text = "left over";
    EXPECT_EQ(0, reader.ReadTypeName(text));
    EXPECT_EQ("", Bytes(text));
    // Reporting the end here lets a loop that reads until the end stop on a reader that never
    // opened.
    EXPECT_EQ(1, ReaderAccess::AtEnd(reader));
    char byte = 0;
    EXPECT_EQ(0, ReaderAccess::OneChar(reader, byte));
  }
}

TEST_F(StatsFileTest, WriteOperationsWriteTheirBytes)
{
  struct Case
  {
    const char* description;
    std::function<unsigned char(KEXStatsTreeWritableFile&)> write;
    std::string bytes;
  };
  // Level n of WriteIndentation gives a line feed and n - 1 tabs, so level 3 gives two tabs, and
  // levels of 1 and below give none. The lowest int is included because subtracting 1 from it
  // overflows, so the level has to be compared in a way that avoids that. WriteItemContent is
  // WriteString plus an unescaped bar, which is why empty text still writes one byte.
  const Case cases[] = {
      {"WriteString escapes bars and backslashes and adds no bar",
       [](KEXStatsTreeWritableFile& w) { return WriterAccess::String(w, "p|q\\r"); }, "p\\|q\\\\r"},
      {"WriteString of the empty text", [](KEXStatsTreeWritableFile& w) { return WriterAccess::String(w, ""); }, ""},
      {"WriteString leaves white space and other bytes raw", [](KEXStatsTreeWritableFile& w) { return WriterAccess::String(w, " \n\t\r\xFF"); },
       " \n\t\r\xFF"},
      {"WriteTypeName", [](KEXStatsTreeWritableFile& w) { return w.WriteTypeName("s"); }, "s|"},
      {"WriteTypeName escapes too", [](KEXStatsTreeWritableFile& w) { return w.WriteTypeName("a|b"); }, "a\\|b|"},
      {"WriteItemContent of the empty text", [](KEXStatsTreeWritableFile& w) { return w.WriteItemContent(""); }, "|"},
      {"WriteItemContent of a lone bar", [](KEXStatsTreeWritableFile& w) { return w.WriteItemContent("|"); }, "\\||"},
      {"WriteItemContent ending in a backslash", [](KEXStatsTreeWritableFile& w) { return w.WriteItemContent("a\\"); }, "a\\\\|"},
      {"WriteItemContent of a NUL byte", [](KEXStatsTreeWritableFile& w) { return w.WriteItemContent(ToKEXString({'\0'})); },
       std::string("\0|", 2)},
      {"WriteDelimiter", [](KEXStatsTreeWritableFile& w) { return w.WriteDelimiter(); }, "|"},
      {"WriteEndOfChildren", [](KEXStatsTreeWritableFile& w) { return w.WriteEndOfChildren(); }, "|"},
      {"WriteNewLine", [](KEXStatsTreeWritableFile& w) { return w.WriteNewLine(); }, "\n"},
      {"WriteOneChar writes a bar unescaped", [](KEXStatsTreeWritableFile& w) { return WriterAccess::OneChar(w, '|'); }, "|"},
      {"WriteIndentation of level 1", [](KEXStatsTreeWritableFile& w) { return w.WriteIndentation(1); }, "\n"},
      {"WriteIndentation of level 0", [](KEXStatsTreeWritableFile& w) { return w.WriteIndentation(0); }, "\n"},
      {"WriteIndentation of level -1", [](KEXStatsTreeWritableFile& w) { return w.WriteIndentation(-1); }, "\n"},
      {"WriteIndentation of the lowest level", [](KEXStatsTreeWritableFile& w) { return w.WriteIndentation(INT_MIN); }, "\n"},
      {"WriteIndentation of level 2", [](KEXStatsTreeWritableFile& w) { return w.WriteIndentation(2); }, "\n\t"},
      {"WriteIndentation of level 3", [](KEXStatsTreeWritableFile& w) { return w.WriteIndentation(3); }, "\n\t\t"},
      {"WriteIndentation of level 4", [](KEXStatsTreeWritableFile& w) { return w.WriteIndentation(4); }, "\n\t\t\t"},
      {"WritePrefix writes nothing", [](KEXStatsTreeWritableFile& w) { return w.WritePrefix(); }, ""},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    // The return value is checked inside the callback, while the writer exists, and the bytes are
    // compared after Written has ended it.
    EXPECT_EQ(row.bytes, Written([&row](KEXStatsTreeWritableFile& iWriter) { EXPECT_EQ(1, row.write(iWriter)); }));
  }
}

TEST_F(StatsFileTest, WriterEmptiesAnExistingFile)
{
  const std::string path = FileWith("old contents that are longer");
  {
    KEXStatsTreeWritableFile writer(path.c_str());
    ASSERT_EQ(1, writer.IsFileOpen());
    EXPECT_EQ(1, writer.WriteItemContent("new"));
  }
  // Without truncation the four new bytes would merely cover "old " and the file would read
  // "new|contents that are longer".
  EXPECT_EQ("new|", ReadBytes(path));
}

TEST_F(StatsFileTest, WriterThatCouldNotOpen)
{
  const std::string paths[] = {mDir.File("missing/below"), mDir.Path(), ""};
  for (const std::string& path : paths)
  {
    SCOPED_TRACE("path \"" + path + "\"");
    KEXStatsTreeWritableFile writer(path.c_str());
    EXPECT_EQ(0, writer.IsFileOpen());
    EXPECT_EQ(1, writer.WritePrefix()) << "the empty prefix is written even so";
    EXPECT_EQ(0, writer.WriteTypeName("s"));
    // Empty content still fails, because its closing bar has to be written. WritePrefix above has
    // no bytes to write and so nothing that can fail.
    EXPECT_EQ(0, writer.WriteItemContent(""));
    EXPECT_EQ(0, writer.WriteDelimiter());
    EXPECT_EQ(0, writer.WriteEndOfChildren());
    EXPECT_EQ(0, writer.WriteNewLine());
    EXPECT_EQ(0, writer.WriteIndentation(1));
    EXPECT_EQ(0, writer.WriteIndentation(3));
    EXPECT_EQ(0, WriterAccess::String(writer, "x"));
    EXPECT_EQ(0, WriterAccess::OneChar(writer, 'x'));
  }
  // This test makes no files through the fixture, so any entry in the scratch directory would come
  // from one of the failed opens.
  EXPECT_EQ(std::vector<std::string>{},
            [this]
            {
              // The loop sits in a lambda that is called on the spot, since a macro argument has
              // to be an expression.
              std::vector<std::string> names;
              for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
                names.push_back(entry.path().filename().string());
              return names;
            }())
      << "a failed open created a file";
}

// A 50-byte file with every item type, nesting and escapes, as the writer makes it in the
// calling order of a tree and as the reader takes it apart field by field.
TEST_F(StatsFileTest, DemoFileFieldByField)
{
  // The parts add up as 5 bytes for "Demo|", 11 for the s line with its leading line feed, 10 for
  // the d line and 24 for the PickedObject line with the final line feed.
  ASSERT_EQ(50u, kWorkedExampleFile.size());
  const std::string written = Written(
      [](KEXStatsTreeWritableFile& iWriter)
      {
        EXPECT_EQ(1, iWriter.WritePrefix());
        // The root writes its content without a type name before it, so a reader must begin with
        // ReadItemContent; starting with ReadTypeName would take the content for a name.
        EXPECT_EQ(1, iWriter.WriteItemContent("Demo"));
        EXPECT_EQ(1, iWriter.WriteIndentation(1));
        EXPECT_EQ(1, iWriter.WriteTypeName("s"));
        EXPECT_EQ(1, iWriter.WriteItemContent("a|b\\c"));
        EXPECT_EQ(1, iWriter.WriteIndentation(2));
        EXPECT_EQ(1, iWriter.WriteTypeName("d"));
        EXPECT_EQ(1, iWriter.WriteItemContent("1.5"));
        // An item's list of children is closed even when it is empty. This bar ends the list of d
        // and the next one that of s, which together with the bar behind 1.5 gives "1.5|||".
        EXPECT_EQ(1, iWriter.WriteEndOfChildren());
        EXPECT_EQ(1, iWriter.WriteEndOfChildren());
        EXPECT_EQ(1, iWriter.WriteIndentation(1));
        EXPECT_EQ(1, iWriter.WriteTypeName("PickedObject"));
        EXPECT_EQ(1, iWriter.WriteItemContent("Face.3"));
        EXPECT_EQ(1, iWriter.WriteEndOfChildren());
        // Closes the root's own list. The indentation of the next item is written before its type
        // name, not after the previous item, so no line feed stands between these bars.
        EXPECT_EQ(1, iWriter.WriteEndOfChildren());
        EXPECT_EQ(1, iWriter.WriteNewLine());
      });
  EXPECT_EQ(kWorkedExampleFile, written);

  KEXStatsTreeReadableFile reader(FileWith(kWorkedExampleFile).c_str());
  KEXString text;
  EXPECT_EQ(1, reader.ReadItemContent(text));
  EXPECT_EQ("Demo", Bytes(text));
  // The field read here is a line feed followed by s; trimming takes the indentation away, so the
  // reader needs no separate step to skip it.
  EXPECT_EQ(1, reader.ReadTypeName(text));
  EXPECT_EQ("s", Bytes(text));
  EXPECT_EQ(1, reader.ReadItemContent(text));
  EXPECT_EQ("a|b\\c", Bytes(text));
  EXPECT_EQ(1, reader.ReadTypeName(text));
  EXPECT_EQ("d", Bytes(text));
  EXPECT_EQ(1, reader.ReadItemContent(text));
  EXPECT_EQ("1.5", Bytes(text));
  EXPECT_EQ(0, reader.ReadTypeName(text)) << "end of the d item's children";
  EXPECT_EQ(0, reader.ReadTypeName(text)) << "end of the s item's children";
  // After the two closing bars the reader is back among the root's children. The nesting is in the
  // order of the bars alone, and the tabs play no part in it.
  EXPECT_EQ(1, reader.ReadTypeName(text));
  EXPECT_EQ("PickedObject", Bytes(text));
  EXPECT_EQ(1, reader.ReadItemContent(text));
  EXPECT_EQ("Face.3", Bytes(text));
  EXPECT_EQ(0, reader.ReadTypeName(text)) << "end of the PickedObject item's children";
  EXPECT_EQ(0, reader.ReadTypeName(text)) << "end of the root's children";
  EXPECT_EQ("\n", ReaderAccess::Rest(reader)) << "only the final line feed remains";
}

// The text a field's bytes give when read one by one: an escaped byte as itself, and a
// backslash that ends the data as nothing.
std::string Unescaped(const std::string& iEscaped)
{
  std::string text;
  for (std::size_t index = 0; index < iEscaped.size(); ++index)
  {
    if (iEscaped[index] == '\\' && ++index == iEscaped.size()) break;
    text += iEscaped[index];
  }
  return text;
}

// The inverse of Unescaped for any text, without the closing bar: the five bytes a|b\c become the
// seven bytes a\|b\\c.
std::string Escaped(const std::string& iText)
{
  std::string escaped;
  for (const char byte : iText)
  {
    if (byte == '\\' || byte == '|') escaped += '\\';
    escaped += byte;
  }
  return escaped;
}

TEST_F(StatsFileTest, LongFieldsWholeAndCutAtEveryByte)
{
  // Fields of a few hundred bytes, with NUL bytes, escapes and bars anywhere, read whole
  // and, when the data ends at any byte inside them, hold exactly the bytes read so far.
  std::string everyByte;
  // 37 and 256 share no factor, so the first 256 steps give 256 different values; 700 bytes run
  // through them twice and add 188 more.
  for (int index = 0; index < 700; ++index) everyByte += static_cast<char>((index * 37) % 256);
  std::string lateNul(700, 'x');
  // The special bytes come late on purpose of the lengths below: up to 257 the text is letters
  // alone, 511 to 513 take in the NUL and the backslash right behind it, and 700 takes in the bar
  // too.
  lateNul[300] = '\0';
  lateNul[301] = '\\';
  lateNul[520] = '|';
  const std::vector<std::pair<const char*, std::string>> patterns = {{"every byte value", everyByte},
                                                                      {"letters, a late NUL", lateNul}};
  for (const auto& pattern : patterns)
  {
    // The lengths lie just below, at and just above 256 and 512, where a reader that collects a
    // field in blocks would change from one to the next.
    for (const std::size_t length : {1u, 255u, 256u, 257u, 511u, 512u, 513u, 700u})
    {
      const std::string text = pattern.second.substr(0, length);
      const std::string escaped = Escaped(text);
      KEXStatsTreeReadableFile whole(FileWith(escaped + "|next|").c_str());
      KEXString field;
      EXPECT_EQ(1, ReaderAccess::NextField(whole, field)) << pattern.first << ", length " << length;
      EXPECT_EQ(text, Bytes(field)) << pattern.first << ", length " << length;
      EXPECT_EQ("next|", ReaderAccess::Rest(whole)) << pattern.first << ", length " << length;
      // The longest cut is the whole escaped text without its bar, so no file in this loop closes
      // its field and the result is 0 throughout. A cut between a backslash and the byte it
      // escapes must lose the backslash, as Unescaped does.
      for (std::size_t cut = 1; cut <= escaped.size(); ++cut)
      {
        KEXStatsTreeReadableFile reader(FileWith(escaped.substr(0, cut)).c_str());
        EXPECT_EQ(0, ReaderAccess::NextField(reader, field)) << pattern.first << ", length " << length << ", cut " << cut;
        // ASSERT stops at the first wrong cut; the same mistake would otherwise be reported for
        // hundreds of cuts.
        ASSERT_EQ(Unescaped(escaped.substr(0, cut)), Bytes(field)) << pattern.first << ", length " << length << ", cut " << cut;
      }
    }
  }
}
} // namespace
