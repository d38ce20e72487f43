// Tests of writing whole trees to stats files and reading them back: the exact bytes, the
// trees read, every report line in its order, and that a failed read leaves no item behind.
#include "KEXStatsTreeUtilities.h"
#include "member_access.h"
#include "kex_text.h"
#include "scratch_dir.h"
#include "captured_read.h"
#include "cout_capture.h"
#include "report_lines.h"
#include "tree_builders.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Items of a type that the tests register, counting how many are alive.
class TrackedItem : public KEXStatsTreeDataItem
{
public:
  // Every construction adds one and every destruction takes one away, so sAlive is the number of
  // TrackedItem objects that exist at the moment. The tests read it after trees are gone to see
  // that no item leaked.
  TrackedItem() { ++sAlive; }
  ~TrackedItem() override { --sAlive; }
  // Copying is ruled out to keep the count exact. A compiler-made copy constructor would not raise
  // sAlive, yet the copy's destructor would lower it.
  TrackedItem(const TrackedItem&) = delete;
  TrackedItem& operator=(const TrackedItem&) = delete;

  const KEXString TypeName() const override { return KEXString("Tracked"); }

  // Shared by the whole test program and not reset between tests, so a test that left an item
  // alive would also upset the zero checks of later tests.
  static int sAlive;

protected:
  // Takes any content, so when a read fails at or below a Tracked item, the cause lies in its
  // children or in the data, not in this step.
  unsigned char ReadItsOwnContent(const KEXString& iContent) override
  {
    mContent = iContent;
    return 1;
  }
  const KEXString Content() override { return mContent; }

private:
  KEXString mContent;
};

int TrackedItem::sAlive = 0;

// Items that take only the content "ok".
class RefuserItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Refuser"); }

protected:
  // Returning 0 for anything but "ok" is what drives the "failed to make sense of its contents"
  // report line. Content() gives "ok", the one text that this accepts.
  unsigned char ReadItsOwnContent(const KEXString& iContent) override { return iContent == "ok" ? 1 : 0; }
  const KEXString Content() override { return KEXString("ok"); }
};

class TrackedFactory : public KEXStatsTreeDataItemFactory
{
public:
  // The new item is handed over as a raw pointer, and whoever reads the tree must delete it, also
  // when the read fails later. TrackedItem's counter shows whether that happened.
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new TrackedItem; }

protected:
  // The same name as TrackedItem gives, so that an item written under its type name finds this
  // factory again when the file is read.
  const KEXString TypeName() const override { return KEXString("Tracked"); }
};

class RefuserFactory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new RefuserItem; }

protected:
  const KEXString TypeName() const override { return KEXString("Refuser"); }
};

// A factory that answers to its name but makes no item.
class BarrenFactory : public KEXStatsTreeDataItemFactory
{
public:
  // A null item must be treated as if no factory knew the name. The read table expects the "No
  // takers" line for Barren, not a crash or a "read failed" line.
  KEXStatsTreeDataItem* CreateBlankItem() const override { return nullptr; }

protected:
  const KEXString TypeName() const override { return KEXString("Barren"); }
};

// Registered for the whole program, as factories must be.
TrackedFactory gTrackedFactory;
RefuserFactory gRefuserFactory;
BarrenFactory gBarrenFactory;

// Puts a carriage return before each line feed, so "R|\ns" becomes "R|\r\ns". Trimming of type
// names stops at a carriage return, so the first child's name is then read as "\r\ns", which no
// factory takes.
std::string WithCarriageReturns(const std::string& iBytes)
{
  std::string converted;
  for (char byte : iBytes)
  {
    if (byte == '\n') converted += '\r';
    converted += byte;
  }
  return converted;
}

class TreeFileTest : public ::testing::Test
{
protected:
  // Makes the input for a read test: the bytes go into a new file of the scratch directory as they
  // are, with no tree writer involved, so malformed data can be tried too.
  std::string FileWith(const std::string& iBytes)
  {
    const std::string path = NewPath();
    WriteBytes(path, iBytes);
    return path;
  }

  // Hands out file0, file1 and so on without creating anything. The counter keeps the rows of one
  // test from sharing a file.
  std::string NewPath() { return mDir.File("file" + std::to_string(mFiles++)); }

  // GoogleTest builds a new fixture object for each test, so each test has its own ScratchDir and
  // starts numbering at 0.
  ScratchDir mDir;
  int mFiles = 0;
};

TEST_F(TreeFileTest, WriteToFileWritesTheFormat)
{
  struct Case
  {
    const char* description;
    TreeSpec tree;
    std::string bytes;
  };
  // In the row with tabs, "c||||" ends four things: the content c, then the child lists of
  // PickedObject, of the inner s and of the outer s. In "d|-2|||" the last bar closes the root's
  // own list. The root's type name is not written, so its line starts with its content. Bars and
  // backslashes in contents get a backslash before them, but line feeds stay raw.
  const Case cases[] = {
      {"a root with empty content and no children", Root(), "||\n"},
      {"a root with content and no children", Root({}, "X"), "X||\n"},
      {"every item type, nested, with escapes", WorkedExampleSpec(), kWorkedExampleFile},
      {"escapes in the root content", Root({}, "a|b\\c\nd"), "a\\|b\\\\c\nd||\n"},
      {"an item with empty content still has its end of children", Root({S("")}), "|\ns||||\n"},
      {"one tab per level below the root's children",
       Root({S("a", {S("b", {P("c")})}), D(-2)}, "R"),
       "R|\ns|a|\n\ts|b|\n\t\tPickedObject|c||||\nd|-2|||\n"},
      {"raw white space in contents", Root({P(" \n\r\t ")}, " r\t"),
       " r\t|\nPickedObject| \n\r\t |||\n"},
      {"a root as a child is written under its type name", Root({Root({}, "inner")}, "R"),
       "R|\n__RootOfDataTree__|inner|||\n"},
      {"items of a type of the program's own", Root({Registered("Tracked", "", {S("x")})}),
       "|\nTracked||\n\ts|x||||\n"},
  };
  for (const Case& row : cases)
  {
    SCOPED_TRACE(row.description);
    const std::string path = NewPath();
    std::unique_ptr<KEXStatsTreeDataTree> tree = BuildTree(row.tree);
    // Capturing starts after the tree is built and just before the write, so the text checked
    // below comes from WriteToFile alone. A successful write must print nothing.
    CoutCapture capture;
    EXPECT_EQ(1, tree->WriteToFile(path.c_str()));
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(row.bytes, ReadBytes(path));
  }
  // Each row's tree is destroyed at the end of its pass, so by now the Tracked item of the last
  // row must be gone as well.
  EXPECT_EQ(0, TrackedItem::sAlive);
}

TEST_F(TreeFileTest, WriteToFileReplacesAnExistingFile)
{
  // The old text is longer than the six bytes of "new||\n". A write that did not cut the file down
  // first would leave a tail of the old text, and the comparison would fail.
  const std::string path = FileWith("an older and much longer stats file|||\n");
  std::unique_ptr<KEXStatsTreeDataTree> tree = BuildTree(Root({}, "new"));
  EXPECT_EQ(1, tree->WriteToFile(path.c_str()));
  EXPECT_EQ("new||\n", ReadBytes(path));
  EXPECT_EQ(1, tree->WriteToFile(path.c_str()));
  EXPECT_EQ("new||\n", ReadBytes(path)) << "writing changed the tree";
}

TEST_F(TreeFileTest, WriteToFileReportsAFileThatCannotBeWritten)
{
  // The first path lies in a directory that does not exist, the second is itself a directory.
  // Neither can be opened for writing.
  std::vector<std::string> paths = {mDir.File("missing/below"), mDir.Path()};
  // On Linux /dev/full opens normally and fails only when data reaches the device. It therefore
  // tests that errors found while writing or closing are noticed, not just a failed open. Systems
  // without the device skip it.
  if (::access("/dev/full", W_OK) == 0) paths.push_back("/dev/full");
  for (const std::string& path : paths)
  {
    SCOPED_TRACE(path);
    std::unique_ptr<KEXStatsTreeDataTree> tree = BuildTree(WorkedExampleSpec());
    CoutCapture capture;
    EXPECT_EQ(0, tree->WriteToFile(path.c_str()));
    EXPECT_EQ(ReportLines({CouldNotWriteText(path)}), capture.Text());
    // The report line must end in a plain line feed. Ending it with std::endl would flush
    // std::cout and be counted here.
    EXPECT_EQ(0, capture.Flushes());
  }
}

TEST_F(TreeFileTest, WorkedExampleReadsBack)
{
  const std::string path = NewPath();
  std::unique_ptr<KEXStatsTreeDataTree> written = BuildTree(WorkedExampleSpec());
  ASSERT_EQ(1, written->WriteToFile(path.c_str()));
  // Checked before reading back, so that a writer and a reader that share the same mistake cannot
  // hide it from each other.
  ASSERT_EQ(kWorkedExampleFile, ReadBytes(path));

  const CapturedRead outcome = ReadCapturingReport(path);
  // An assertion and not an expectation, because the lines below dereference the tree.
  ASSERT_NE(nullptr, outcome.tree);
  EXPECT_EQ("", outcome.report);
  EXPECT_EQ(kWorkedExampleRendering, Render(*outcome.tree));
  // Positions in this collection start at 1, so children[1] is the s item and children[2] the
  // PickedObject. The references stay good only while outcome holds the tree.
  KEXRawCollPV& children = ItemAccess::ChildrenOf(*outcome.tree);
  ASSERT_EQ(2, children.Size());
  KEXStatsTreeDataItem& s = *static_cast<KEXStatsTreeDataItem*>(children[1]);
  KEXString text;
  EXPECT_EQ(1, KEXStatsTreeDataItem_s::GetString(s, text));
  // The value comes back without its escapes: the file holds a\|b\\c, the item a|b\c.
  EXPECT_EQ("a|b\\c", Bytes(text));
  double value = 0;
  // The d item is the first child of the s item, so this also proves that nesting was restored and
  // that its text became a number again.
  EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*static_cast<KEXStatsTreeDataItem*>(ItemAccess::ChildrenOf(s)[1]),
                                                      value));
  EXPECT_EQ(1.5, value);
  EXPECT_EQ(1, KEXStatsTreeDataItem_PickedObject::GetString(*static_cast<KEXStatsTreeDataItem*>(children[2]), text));
  EXPECT_EQ("Face.3", Bytes(text));
}

// One input file with its expected result. A tree is given as Render writes it: type name, quoted
// content, then children in braces, as in s"a"{d"1"}. The lines are the whole expected report in
// order, and an empty list means that nothing may be printed.
struct ReadCase
{
  const char* description;
  std::string bytes;
  const char* tree; // null: ReadFromFile returns null
  std::vector<std::string> lines;
};

TEST_F(TreeFileTest, ReadFromFileReadsTreesAndReportsEveryProblem)
{
  // Data may end after a complete content field or a closing bar, and the lists still open then
  // count as closed. Ending inside a type name or content, or right after a type name, is an
  // error. A failure prints its cause first, then one "read failed" line for each item being read,
  // innermost first, leaving out the root. For an unknown q under PickedObject, d and s this gives
  // the q line, then PickedObject, d and s; q itself gets no "read failed" line because no item
  // was made for it.
  const ReadCase cases[] = {
      {"every item type, nested, with escapes", kWorkedExampleFile, kWorkedExampleRendering.c_str(), {}},
      {"an empty root", "||\n", "__RootOfDataTree__\"\"", {}},
      {"an empty file", "", nullptr, {"__RootOfDataTree__ read faced some file read error"}},
      {"only a content field", "Run|", "__RootOfDataTree__\"Run\"", {}},
      {"a root content cut short", "Run", nullptr, {"__RootOfDataTree__ read faced some file read error"}},
      {"a root content ending in a lone backslash",
       "Run\\",
       nullptr,
       {"__RootOfDataTree__ read faced some file read error"}},
      {"escapes in the root content", "a\\|b\\\\c\\\nd\nx\\y||\n", "__RootOfDataTree__\"a|b\\c\nd\nxy\"", {}},
      {"the data stops after a type name under the root",
       "R|\nd|",
       nullptr,
       {"d read faced some file read error", "d read failed"}},
      {"the data stops inside a type name under the root",
       "R|\ns",
       nullptr,
       {"s read faced some file read error", "s read failed"}},
      {"the data stops after a content field", "R|\ns|a|\n\td|1|", "__RootOfDataTree__\"R\"{s\"a\"{d\"1\"}}", {}},
      {"the data stops after an end of children", "R|\ns|a||", "__RootOfDataTree__\"R\"{s\"a\"}", {}},
      {"the data stops inside a nested content field",
       "R|\ns|a|\n\tPickedObject|unterminated",
       nullptr,
       {"PickedObject read faced some file read error", "PickedObject read failed", "s read failed"}},
      {"a nested content ending in a lone backslash",
       "R|\ns|a|\n\td|1\\",
       nullptr,
       {"d read faced some file read error", "d read failed", "s read failed"}},
      {"a type name that no factory takes, under the root",
       "R|\nx|y||\n",
       nullptr,
       {"x: No takers for this class name"}},
      {"a type name that no factory takes, under an s item",
       "R|\ns|a|\n\tx|y|||\n",
       nullptr,
       {"x: No takers for this class name", "s read failed"}},
      {"read failed lines run innermost first",
       "R|\ns|a|\n\td|1|\n\t\tPickedObject|p|\n\t\t\tq|z|||||\n",
       nullptr,
       {"q: No takers for this class name", "PickedObject read failed", "d read failed", "s read failed"}},
      {"the root's type name as a child type",
       "R|\n__RootOfDataTree__|inner|||\n",
       nullptr,
       {"__RootOfDataTree__: No takers for this class name"}},
      {"type names are case-sensitive", "R|\nS|a||\n", nullptr, {"S: No takers for this class name"}},
      {"the name in the report is the trimmed name",
       "R|\n\t pickedobject \t|a||\n",
       nullptr,
       {"pickedobject: No takers for this class name"}},
      {"a factory that makes no item takes no name",
       "R|\nBarren|a||\n",
       nullptr,
       {"Barren: No takers for this class name"}},
      {"a refused content under the root",
       "R|\nRefuser|bad||\n",
       nullptr,
       {"Refuser failed to make sense of its contents", "Refuser read failed"}},
      {"a refused content deeper down",
       "R|\nRefuser|ok|\n\ts|a|\n\t\tRefuser|bad|||||\n",
       nullptr,
       {"Refuser failed to make sense of its contents", "Refuser read failed", "s read failed", "Refuser read failed"}},
      {"a failure after complete siblings",
       "R|\ns|a||\nd|2||\nPickedObject|p|\n\tx||||\n",
       nullptr,
       {"x: No takers for this class name", "PickedObject read failed"}},
      {"line ends with carriage returns",
       WithCarriageReturns(kWorkedExampleFile),
       nullptr,
       {"\r\ns: No takers for this class name"}},
      {"bytes after the end of the root's children are not read", kWorkedExampleFile + "garbage|\nx|y||\n", kWorkedExampleRendering.c_str(), {}},
      {"a missing final line feed", kWorkedExampleFile.substr(0, kWorkedExampleFile.size() - 1), kWorkedExampleRendering.c_str(), {}},
      {"indentation carries nothing: none, too much, spaces mixed in",
       "Demo|s|a\\|b\\\\c|\n\t\t\t\t \t d|1.5| |\t|\n  PickedObject|Face.3|\n|\n\n|\n",
       kWorkedExampleRendering.c_str(),
       {}},
      {"a field of white space only closes a list; nothing after it is read",
       "R|\n \t |\ns|a||\n",
       "__RootOfDataTree__\"R\"",
       {}},
      {"content fields are not trimmed",
       "  R \n|\ns| a\t\n\r |||\n",
       "__RootOfDataTree__\"  R \n\"{s\" a\t\n\r \"}",
       {}},
      {"an escaped letter in a type name", "R|\n\\s|a||\n", "__RootOfDataTree__\"R\"{s\"a\"}", {}},
      {"items of the program's own type",
       "R|\nTracked|t|\n\td|3|||\n",
       "__RootOfDataTree__\"R\"{Tracked\"t\"{d\"3\"}}",
       {}},
      {"a failure under items of the program's own type",
       "R|\nTracked|t|\n\tTracked|u|\n\t\tnone||||\n",
       nullptr,
       {"none: No takers for this class name", "Tracked read failed", "Tracked read failed"}},
      {"a failure after items of the program's own type were taken",
       "R|\nTracked|t||\nTracked|u|\n\td|1",
       nullptr,
       {"d read faced some file read error", "d read failed", "Tracked read failed"}},
  };
  for (const ReadCase& row : cases)
  {
    SCOPED_TRACE(row.description);
    const CapturedRead outcome = ReadCapturingReport(FileWith(row.bytes));
    // When a tree is expected but none came, the text "no tree" is compared instead, so the row
    // fails with a readable message and no null pointer is dereferenced.
    if (row.tree)
      EXPECT_EQ(row.tree, outcome.tree ? Render(*outcome.tree) : "no tree");
    else
    {
      EXPECT_EQ(nullptr, outcome.tree);
      // Can be checked within the row only on failure, since a successful outcome still holds its
      // tree and may rightly have Tracked items alive.
      EXPECT_EQ(0, TrackedItem::sAlive) << "a failed read left items alive";
    }
    // Checked for successful rows too, so a read that gives the right tree but prints something
    // still fails the test.
    EXPECT_EQ(ReportLines(row.lines), outcome.report);
    EXPECT_EQ(0, outcome.flushes) << "reading flushed std::cout";
  }
  // By now the outcomes of the successful rows are destroyed as well, so this covers the normal
  // release of Tracked items.
  EXPECT_EQ(0, TrackedItem::sAlive);
}

TEST_F(TreeFileTest, ReadFromFileReportsAFileThatCannotBeOpened)
{
  // A name that does not exist, a directory, and a name below a missing directory. On Linux a
  // directory can be opened for reading and fails only when it is read, yet it must give the same
  // report line as the others.
  const std::string paths[] = {mDir.File("missing"), mDir.Path(), mDir.File("missing/below")};
  for (const std::string& path : paths)
  {
    SCOPED_TRACE(path);
    const CapturedRead outcome = ReadCapturingReport(path);
    EXPECT_EQ(nullptr, outcome.tree);
    EXPECT_EQ(ReportLines({CouldNotOpenText(path)}), outcome.report);
    EXPECT_EQ(0, outcome.flushes);
  }
}

TEST_F(TreeFileTest, ContentsSurviveTheRoundTrip)
{
  std::string everyByte;
  // The counter is an int because a char cannot reach 256, and the loop would not end. The string
  // holds all byte values, including the null byte, the bar, the backslash and the line feed.
  for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
  // The entry with null bytes is given its length, 4, since a string made from a plain literal
  // would end at the first null byte.
  const std::string contents[] = {"",     "|",      "\\",   "a\\",       "\\|\\\\||", " lead and trail ",
                                  "\n",   "\r\n",   "\t\t", "x\n\ty\r|", "||||",      std::string("\0\0|\0", 4),
                                  "\xFF", everyByte};
  for (const std::string& content : contents)
  {
    // PrintToString escapes control and null bytes, so a failing content can be read in the test
    // output.
    SCOPED_TRACE(::testing::PrintToString(content));
    // The same content stands in the root, in an item with a child, in that child and in a last
    // item without children. It is thus tried before a nested list as well as directly before
    // closing bars.
    std::unique_ptr<KEXStatsTreeDataTree> tree = BuildTree(Root({S(content, {P(content)}), P(content)}, content));
    const std::string path = NewPath();
    ASSERT_EQ(1, tree->WriteToFile(path.c_str()));
    const CapturedRead outcome = ReadCapturingReport(path);
    ASSERT_NE(nullptr, outcome.tree);
    // Compares with the tree that was built and not with the file's bytes, so this test holds
    // whatever way of escaping the writer uses.
    EXPECT_EQ(Render(*tree), Render(*outcome.tree));
    EXPECT_EQ("", outcome.report);
  }
}

TEST_F(TreeFileTest, NumbersSurviveTheRoundTrip)
{
  // Covers both zeros, a value that binary cannot hold exactly, the largest and smallest
  // magnitudes, and the values that have no digits at all, the infinities and NaN.
  const double values[] = {0.0,
                           -0.0,
                           1.5,
                           0.1,
                           -1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double value : values)
  {
    SCOPED_TRACE(value);
    std::unique_ptr<KEXStatsTreeDataTree> tree = BuildTree(Root({D(value)}));
    const std::string path = NewPath();
    ASSERT_EQ(1, tree->WriteToFile(path.c_str()));
    const CapturedRead outcome = ReadCapturingReport(path);
    ASSERT_NE(nullptr, outcome.tree);
    // Must stop the test if the item is missing, because the next step takes the element at
    // position 1.
    ASSERT_EQ(1, ItemAccess::ChildrenOf(*outcome.tree).Size());
    double read = 0;
    ASSERT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(
                     *static_cast<KEXStatsTreeDataItem*>(ItemAccess::ChildrenOf(*outcome.tree)[1]), read));
    // NaN is unequal to itself, and its exact bits are not asked for, so being NaN is enough. The
    // other values are compared byte by byte, which tells -0.0 from 0.0 where == would not.
    if (std::isnan(value))
      EXPECT_TRUE(std::isnan(read));
    else
      EXPECT_EQ(0, std::memcmp(&value, &read, sizeof value)) << "read back as " << read;
  }
}
} // namespace
