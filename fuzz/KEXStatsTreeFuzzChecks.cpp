// The checks behind the fuzz targets and the robustness tests: an independent reading of the
// stats file format, kept deliberately plain, against which the library's reader and writer are
// compared byte for byte and line for line.
#include "KEXStatsTreeFuzzChecks.h"

#include "KEXStatsTreeUtilities.h"
#include "captured_read.h"
#include "cout_capture.h"
#include "kex_text.h"
#include "report_lines.h"
#include "scratch_dir.h"

#include <cstdio>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{
// Blanks here are space, tab and line feed alone, so a carriage return stays in the text. The line
// breaks and tabs that CanonicalBytes puts before a type name vanish here: "\n\ts" becomes "s".
std::string Trim(const std::string& iText)
{
  const char* const blanks = " \t\n";
  const std::size_t first = iText.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return iText.substr(first, iText.find_last_not_of(blanks) - first + 1);
}

// Inverse of FieldCursor::Next: a backslash goes before each bar and backslash, so a|b becomes
// a\|b and the bar no longer ends the field.
std::string Escape(const std::string& iText)
{
  std::string escaped;
  for (char byte : iText)
  {
    if (byte == '\\' || byte == '|') escaped += '\\';
    escaped += byte;
  }
  return escaped;
}

enum class FieldEnd
{
  Whole,   // up to and including its closing bar
  Cut,     // the data ends before the closing bar
  Missing  // not one byte of the field is left
};

// The text has its escapes already removed. A Cut field still carries the bytes read before the
// data ended.
struct Field
{
  FieldEnd end;
  std::string text;
};

// Fields of a byte string, in order, by the grammar alone.
class FieldCursor
{
public:
  explicit FieldCursor(const std::string& iBytes) : mBytes(iBytes) {}

  // Leaves mPosition just after the closing bar. For the data a\|b|c the calls give "a|b" Whole,
  // "c" Cut, then an empty Missing.
  Field Next()
  {
    Field field{FieldEnd::Missing, std::string()};
    if (mPosition == mBytes.size()) return field;
    // With at least one byte left the field counts as Cut until an unescaped bar makes it Whole.
    field.end = FieldEnd::Cut;
    while (mPosition < mBytes.size())
    {
      char byte = mBytes[mPosition++];
      if (byte == '|')
      {
        field.end = FieldEnd::Whole;
        return field;
      }
      if (byte == '\\')
      {
        // A backslash as the very last byte escapes nothing: it is dropped and the field stays
        // Cut.
        if (mPosition == mBytes.size()) return field;
        // The byte after a backslash is taken as it is, past the bar test, whichever byte it is.
        byte = mBytes[mPosition++];
      }
      field.text += byte;
    }
    return field;
  }

private:
  // A reference, so the string given must outlive the cursor.
  const std::string& mBytes;
  std::size_t mPosition = 0;
};

// Children are indices into the node vector, not pointers, so they stay valid when the vector
// grows.
struct Node
{
  std::string type;
  std::string content;
  std::vector<std::size_t> children;
};

struct Expected
{
  bool isTree;
  std::string report;
  std::string canonicalBytes;  // what writing the tree gives; only for a tree
};

// The match is exact and case-sensitive. The root's own name is not accepted, so an item of that
// type within the data is expected to be refused.
bool IsRegisteredType(const std::string& iName) { return iName == "s" || iName == "d" || iName == "PickedObject"; }

// A "d" item keeps the number at the start of its content and writes that number's text.
std::string NumberText(const std::string& iContent)
{
  // The text comes from the library's own conversions, so a change in them moves the expected
  // bytes too.
  return Bytes(KEXStatsTreeUtils::DoubleToString(KEXStatsTreeUtils::StringToDouble(ToKEXString(iContent))));
}

// Walks the tree depth first with its own stack, so deep nesting does not use up the call stack.
// iNodes[0] must be the root. An empty root with one s child "a" gives "|", a line feed, "s|a|||"
// and a final line feed.
std::string CanonicalBytes(const std::vector<Node>& iNodes)
{
  std::string bytes = Escape(iNodes[0].content) + "|";
  struct Frame
  {
    std::size_t node;
    std::size_t next;
  };
  std::vector<Frame> path{{0, 0}};
  while (!path.empty())
  {
    // This reference is invalid once push_back below reallocates the path, so next is advanced
    // before that and the frame is not touched afterwards.
    Frame& frame = path.back();
    const Node& node = iNodes[frame.node];
    if (frame.next == node.children.size())
    {
      // A lone bar is an empty type name, which is how ExpectedReading recognises the end of an
      // item's children.
      bytes += '|';
      path.pop_back();
      continue;
    }
    const std::size_t childIndex = node.children[frame.next++];
    const Node& child = iNodes[childIndex];
    // Children of the root get no tab, their children one, and so on, as the path still ends at
    // the parent here.
    bytes += '\n' + std::string(path.size() - 1, '\t') + Escape(child.type) + "|" + Escape(child.content) + "|";
    path.push_back({childIndex, 0});
  }
  return bytes + "\n";
}

// What reading the bytes must give: the tree and its written form, or the report lines.
Expected ExpectedReading(const std::string& iBytes)
{
  std::ostringstream report;
  auto line = [&report](const std::string& iText) { report << kReportPrefix << iText << "\n"; };
  FieldCursor fields(iBytes);
  std::vector<Node> nodes{{"__RootOfDataTree__", std::string(), {}}};
  Field rootContent = fields.Next();
  // The root has no type name in the data, just its content, so empty input already fails here.
  if (rootContent.end != FieldEnd::Whole)
  {
    line("__RootOfDataTree__ read faced some file read error");
    return {false, report.str(), std::string()};
  }
  nodes[0].content = rootContent.text;
  // open[0] is the root; open[i + 1] the child of open[i] being read.
  std::vector<std::size_t> open{0};
  // Reports the open items from the innermost outwards and leaves out the root: with open {0, 1,
  // 2} the lines name node 2, then node 1.
  auto fail = [&]() {
    for (std::size_t depth = open.size() - 1; depth > 0; --depth) line(nodes[open[depth]].type + " read failed");
    return Expected{false, report.str(), std::string()};
  };
  for (;;)
  {
    // How the field ended does not matter for a name. Past the end of the data each name is empty
    // and closes one more item, so "|s|a|" is a complete tree without its last two bars.
    const std::string name = Trim(fields.Next().text);
    if (name.empty())
    {
      // An empty name with just the root open ends the tree, and bytes after it are not looked at.
      // The report is still empty, because every line written is followed by a return.
      if (open.size() == 1) return {true, std::string(), CanonicalBytes(nodes)};
      const std::size_t complete = open.back();
      open.pop_back();
      nodes[open.back()].children.push_back(complete);
      continue;
    }
    if (!IsRegisteredType(name))
    {
      // The refused item is not opened, so the lines that follow name just the items around it.
      line(name + ": No takers for this class name");
      return fail();
    }
    nodes.push_back({name, std::string(), {}});
    // Opened before its content is read, so a cut content reports the item twice: "|s|a" gives the
    // read error line for s and then "s read failed".
    open.push_back(nodes.size() - 1);
    const Field content = fields.Next();
    if (content.end != FieldEnd::Whole)
    {
      line(name + " read faced some file read error");
      return fail();
    }
    nodes.back().content = name == "d" ? NumberText(content.text) : content.text;
  }
}

// Both texts are quoted up to the default limit of 200 bytes, so long texts that differ later on
// look alike in the message.
std::string Difference(const std::string& iWhat, const std::string& iGot, const std::string& iExpected)
{
  return iWhat + ": got \"" + KEXStatsTreeQuoteBytes(iGot) + "\", expected \"" + KEXStatsTreeQuoteBytes(iExpected) +
         "\"";
}

// Writes the tree and checks that it succeeded silently; the bytes written, or a difference.
bool WriteTreeSilently(KEXStatsTreeDataTree& ioTree, const std::string& iPath, std::string& oBytes,
                       std::string& oDifference)
{
  CoutCapture capture;
  const unsigned char written = ioTree.WriteToFile(iPath.c_str());
  if (written != 1 || !capture.Text().empty())
  {
    oDifference = Difference("writing the tree read (result " + std::to_string(written) + ")", capture.Text(), "");
    return false;
  }
  // Set on success alone, while oDifference is set on failure alone.
  oBytes = ReadBytes(iPath);
  return true;
}

// Needs both a result of 1 and no output: a match that prints something counts as a difference.
// iWhich serves the message alone.
std::string CompareSilently(KEXStatsTreeDataTree& ioCurrent, KEXStatsTreeDataTree& ioBaseline, const char* iWhich)
{
  CoutCapture capture;
  const unsigned char same = ioCurrent.IsSameAs(ioBaseline);
  if (same != 1 || !capture.Text().empty())
    return Difference(std::string("comparing ") + iWhich + " (result " + std::to_string(same) + ")", capture.Text(),
                      "");
  return std::string();
}

std::string CheckRoundTrip(KEXStatsTreeDataTree& ioFirst, const std::string& iCanonical,
                           const ScratchDir& iDir)
{
  std::string difference;
  std::string firstBytes;
  if (!WriteTreeSilently(ioFirst, iDir.File("first.stats"), firstBytes, difference)) return difference;
  if (firstBytes != iCanonical) return Difference("bytes written", firstBytes, iCanonical);

  CapturedRead second = ReadCapturingReport(iDir.File("first.stats"));
  if (!second.tree || !second.report.empty()) return Difference("reading the written file", second.report, "");
  // Each direction is a separate call on a different tree, so one passing does not prove the
  // other.
  difference = CompareSilently(ioFirst, *second.tree, "the tree read with the tree written");
  if (difference.empty()) difference = CompareSilently(*second.tree, ioFirst, "the tree written with the tree read");
  if (!difference.empty()) return difference;

  std::string secondBytes;
  if (!WriteTreeSilently(*second.tree, iDir.File("second.stats"), secondBytes, difference)) return difference;
  if (secondBytes != firstBytes) return Difference("bytes written a second time", secondBytes, firstBytes);
  return std::string();
}

// One call of the field reader against the grammar; "" when they agree.
std::string CheckOneField(KEXStatsTreeReadableFile& ioReader, bool iAsTypeName, const Field& iExpected,
                          std::size_t iCall)
{
  // Starting with a text shows whether the reader overwrites it even when it fails or reads
  // nothing; left as it was, it would not equal the expected text.
  KEXString text("stale");
  const unsigned char result = iAsTypeName ? ioReader.ReadTypeName(text) : ioReader.ReadItemContent(text);
  const std::string expectedText = iAsTypeName ? Trim(iExpected.text) : iExpected.text;
  // The two calls succeed by different rules. A name needs some non-blank text but no closing bar;
  // a content needs the bar but may be empty. For a final "s" without a bar, ReadTypeName must
  // give 1 and ReadItemContent 0, both with the text "s".
  const unsigned char expectedResult =
      iAsTypeName ? (expectedText.empty() ? 0 : 1) : (iExpected.end == FieldEnd::Whole ? 1 : 0);
  const std::string what = std::string(iAsTypeName ? "ReadTypeName" : "ReadItemContent") + " call " +
                           std::to_string(iCall) + " (result " + std::to_string(result) + ", expected " +
                           std::to_string(expectedResult) + ")";
  if (result != expectedResult || Bytes(text) != expectedText) return Difference(what, Bytes(text), expectedText);
  return std::string();
}

// Valid once the reader has used up its data. Both calls must return 0 and clear the text given.
std::string CheckEndStaysEnd(KEXStatsTreeReadableFile& ioReader)
{
  KEXString content("stale");
  if (ioReader.ReadItemContent(content) != 0 || !(content == ""))
    return Difference("ReadItemContent after the end of the data", Bytes(content), "");
  KEXString typeName("stale");
  if (ioReader.ReadTypeName(typeName) != 0 || !(typeName == ""))
    return Difference("ReadTypeName after the end of the data", Bytes(typeName), "");
  return std::string();
}

std::string CheckFieldsWrittenAndReadBack(const std::vector<std::string>& iTexts, const ScratchDir& iDir)
{
  const std::string path = iDir.File("fields.out");
  std::string expectedBytes;
  {
    // The inner block destroys the writer before the file is read back.
    KEXStatsTreeWritableFile writer(path.c_str());
    if (!writer.IsFileOpen()) return "the writer could not open " + path;
    for (const std::string& text : iTexts)
    {
      if (writer.WriteItemContent(ToKEXString(text)) != 1) return "WriteItemContent failed for \"" + text + "\"";
      expectedBytes += Escape(text) + "|";
    }
  }
  const std::string written = ReadBytes(path);
  if (written != expectedBytes) return Difference("fields written", written, expectedBytes);

  KEXStatsTreeReadableFile reader(path.c_str());
  for (std::size_t index = 0; index < iTexts.size(); ++index)
  {
    KEXString text;
    if (reader.ReadItemContent(text) != 1 || Bytes(text) != iTexts[index])
      return Difference("field " + std::to_string(index) + " read back", Bytes(text), iTexts[index]);
  }
  return CheckEndStaysEnd(reader);
}
} // namespace

std::string KEXStatsTreeCheckTreeRoundTrip(const std::string& iBytes, const ScratchDir& iDir)
{
  const std::string inputPath = iDir.File("input.stats");
  WriteBytes(inputPath, iBytes);
  CapturedRead first = ReadCapturingReport(inputPath);
  const Expected expected = ExpectedReading(iBytes);
  if (first.report != expected.report) return Difference("report lines", first.report, expected.report);
  // The reports agree by now, but a null tree with the right lines, or a tree where none is due,
  // still has to be caught.
  if (static_cast<bool>(first.tree) != expected.isTree)
    return std::string("ReadFromFile gave ") + (first.tree ? "a tree" : "null") + " for \"" +
           KEXStatsTreeQuoteBytes(iBytes) + "\"";
  if (!first.tree) return std::string();
  return CheckRoundTrip(*first.tree, expected.canonicalBytes, iDir);
}

std::string KEXStatsTreeCheckFieldReader(const std::string& iInput, const ScratchDir& iDir)
{
  // The cast keeps bytes above 127 from turning negative before the shifts below. Empty input
  // gives 0, so the call is ReadItemContent.
  const unsigned int selector = iInput.empty() ? 0u : static_cast<unsigned char>(iInput[0]);
  const std::string data = iInput.empty() ? std::string() : iInput.substr(1);
  const std::string path = iDir.File("fields.in");
  WriteBytes(path, data);

  KEXStatsTreeReadableFile reader(path.c_str());
  if (!reader.IsFileOpen()) return "the reader could not open " + path;
  FieldCursor fields(data);
  std::vector<std::string> wholeTexts;
  for (std::size_t call = 0;; ++call)
  {
    // With a selector of 5, binary 101, calls 0 and 2 read type names, and call 8 starts again at
    // bit 0.
    const bool asTypeName = ((selector >> (call % 8)) & 1u) != 0;
    const Field expected = fields.Next();
    const std::string difference = CheckOneField(reader, asTypeName, expected, call);
    if (!difference.empty()) return difference;
    // Ends at the first field without a closing bar, whose text is not kept. Every Whole field
    // uses at least its bar, so the loop comes to an end.
    if (expected.end != FieldEnd::Whole) break;
    wholeTexts.push_back(asTypeName ? Trim(expected.text) : expected.text);
  }
  const std::string difference = CheckEndStaysEnd(reader);
  if (!difference.empty()) return difference;
  return CheckFieldsWrittenAndReadBack(wholeTexts, iDir);
}

std::string KEXStatsTreeFuzzScratchParent() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ""; }

std::string KEXStatsTreeQuoteBytes(const std::string& iBytes, std::size_t iLimit)
{
  std::string quoted;
  for (std::size_t index = 0; index < iBytes.size() && index < iLimit; ++index)
  {
    const unsigned char byte = static_cast<unsigned char>(iBytes[index]);
    // The backslash is escaped too, as \x5C, so a \x in the result always stands for an escaped
    // byte.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\')
    {
      quoted += static_cast<char>(byte);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
    quoted += escaped;
  }
  // The limit counts input bytes, and an escaped byte takes four characters, so 200 bytes can give
  // 800 characters plus the dots.
  if (iBytes.size() > iLimit) quoted += "...";
  return quoted;
}
