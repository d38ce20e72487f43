// Side-by-side figures for workload W: this library beside nlohmann::json and RapidJSON
// (and simdjson for reading), with the one-byte-per-call floors, the ratios between them and
// the growth from 1x to 4x. Every figure is the minimum of several runs after a warm-up run,
// each run in a freshly forked process, so that each starts on a fresh heap.
#include "scratch_dir.h"
#include "workload.h"

#include "KEXStatsTreeUtils.h"
#include "KEXUnicodeString.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>
#ifdef KEXSTATS_BENCH_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// A figure that could not be measured.
constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

// Measured runs per figure, with the warm-up not counted. main keeps it at 1 or more, and
// EarlierFigures hands the same number to the earlier program, so that both take their minimum
// over equally many runs.
int gRuns = 5;
// Where the files of every run go; set by main.
const ScratchDir* gScratch = nullptr;
// An earlier build's kexstats_peers, whose figures for this library are shown beside ours.
std::string gEarlier;

// The group count goes in front of the name, so that scales with different group counts keep their
// files apart in the one scratch directory. gScratch has to be set before the first call.
std::string PathOf(const char* iName, const BenchShape& iShape)
{
  return gScratch->File(std::to_string(iShape.groups) + "_" + iName);
}

// Runs iRun in a forked child and gives back the number that it returns; NaN when the child
// failed. The child's heap is the parent's small one, so each run starts on a fresh heap.
double InChild(const std::function<double()>& iRun)
{
  // The pipe carries one raw double. Parent and child are the same program, so its bytes need no
  // conversion.
  int channel[2];
  if (pipe(channel) != 0) return kNoFigure;
  // Text still in the stdout buffer would be copied into the child by the fork and could come out
  // twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0)
  {
    close(channel[0]);
    const double value = iRun();
    // A short write becomes exit status 1, which the parent turns into NaN. _exit leaves out the
    // exit handlers and the stdio flushing that the child inherited from the parent.
    const ssize_t written = write(channel[1], &value, sizeof value);
    _exit(written == static_cast<ssize_t>(sizeof value) ? 0 : 1);
  }
  // The parent closes its own write end before it reads. Otherwise a child that died without
  // writing would leave the parent waiting for ever, because the pipe would still have a writer.
  close(channel[1]);
  double value = kNoFigure;
  if (child < 0 || read(channel[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) value = kNoFigure;
  close(channel[0]);
  // A status of 0 reads as a normal exit, so after a failed fork the result rests on value, which
  // is NaN by then. A child that sent its number but ended by a signal or with a nonzero status
  // still gives NaN.
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? value : kNoFigure;
}

// The minimum over gRuns runs after one warm-up run, each in its own child.
double MinimumOfRuns(const std::function<double()>& iRun)
{
  // The result is dropped and the child's heap is gone with it, so what this run can warm lies
  // outside the process, such as the system's file cache.
  InChild(iRun);
  double best = INFINITY;
  // The order of the arguments matters: std::min(best, NaN) asks whether NaN is less than best,
  // gets false and keeps best, so one failed run does not spoil the rest. With the two swapped,
  // NaN would be the result.
  for (int run = 0; run < gRuns; ++run) best = std::min(best, InChild(iRun));
  return best;
}

// Times iOperation alone, in milliseconds; NaN when the operation reports failure.
double Timed(const std::function<bool()>& iOperation)
{
  // Whatever the operation destroys before it returns is part of the time. Measure therefore holds
  // its trees in variables outside the operation, where their freeing comes after the second clock
  // reading.
  const Clock::time_point start = Clock::now();
  const bool succeeded = iOperation();
  const double elapsed = BenchMillisecondsSince(start);
  return succeeded ? elapsed : kNoFigure;
}

// The size in bytes; a file that cannot be opened gives 0, the same as an empty one.
long FileSize(const std::string& iPath)
{
  FILE* file = std::fopen(iPath.c_str(), "rb");
  if (!file) return 0;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

// Reads the file in one call into a string of its full size, then cuts the string to the bytes
// that arrived. A file that cannot be opened gives an empty string.
std::string FileText(const std::string& iPath)
{
  std::string text(static_cast<std::size_t>(FileSize(iPath)), '\0');
  FILE* file = std::fopen(iPath.c_str(), "rb");
  if (!file) return std::string();
  const std::size_t got = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  text.resize(got);
  return text;
}

bool WriteText(const std::string& iPath, const std::string& iText)
{
  FILE* file = std::fopen(iPath.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(iText.data(), 1, iText.size(), file) == iText.size();
  // fclose stands first in the condition so that the file is closed after a short write too. Its
  // result counts because buffered bytes may fail to reach the file only at this point.
  return std::fclose(file) == 0 && written;
}

// ---- the figures of one library at one scale ----

struct Figures
{
  // Times are in milliseconds and heapPerItem is in bytes. A figure that is not measured stays
  // NaN, which Cell prints as "-" and Target as "not measured".
  double build = kNoFigure, write = kNoFigure, read = kNoFigure, compare = kNoFigure, free = kNoFigure, heapPerItem = kNoFigure;
  double readReused = kNoFigure; // simdjson with a parser kept across files
  long fileBytes = 0;
};

// What a library does with W. Measure times each operation in its own child; every step
// but the build itself starts from a tree built untimed.
template <class Tree>
struct Peer
{
  // build and read report failure with a null pointer, write and equal with false; Measure turns
  // each of these into NaN through Timed.
  std::function<std::unique_ptr<Tree>(const BenchShape&)> build;
  std::function<bool(Tree&, const std::string&)> write;
  std::function<std::unique_ptr<Tree>(const std::string&)> read;
  std::function<bool(Tree&, Tree&)> equal;
};

// Runs one library through all its operations. iFile is left on disk when this returns, because
// MeasureFloors and MeasureSimdjson read it afterwards; RunScale removes it.
template <class Tree>
Figures Measure(const Peer<Tree>& iPeer, const BenchShape& iShape, const std::string& iFile)
{
  Figures figures;
  // The tree is declared outside the timed operation, so freeing it is not counted as building.
  figures.build = MinimumOfRuns([&] {
    std::unique_ptr<Tree> tree;
    return Timed([&] { return (tree = iPeer.build(iShape)) != nullptr; });
  });
  // One run is enough here, since this counts bytes and not time. Both readings are taken in the
  // child, the second while the tree is still alive, so the difference is what the tree holds.
  // Dividing by the item count gives bytes per item.
  figures.heapPerItem = InChild([&] {
    const std::size_t before = BenchHeapInUse();
    std::unique_ptr<Tree> tree = iPeer.build(iShape);
    return static_cast<double>(BenchHeapInUse() - before) / static_cast<double>(iShape.Items());
  });
  figures.write = MinimumOfRuns([&] {
    std::unique_ptr<Tree> tree = iPeer.build(iShape);
    return Timed([&] { return iPeer.write(*tree, iFile); });
  });
  // The file that the reads below read, and a check that it reads back equal to the tree.
  const bool roundTrips = InChild([&] {
    // InChild can only hand back a double, so the yes or no travels as 1.0 or 0.0. The file
    // written here stays after the child has ended.
    std::unique_ptr<Tree> tree = iPeer.build(iShape);
    if (!iPeer.write(*tree, iFile)) return 0.0;
    std::unique_ptr<Tree> back = iPeer.read(iFile);
    return (back && iPeer.equal(*tree, *back)) ? 1.0 : 0.0;
  }) == 1.0;
  // A child that crashed gives NaN, which is not equal to 1.0, so it leads to this warning as
  // well. Measuring goes on in either case.
  if (!roundTrips) std::printf("  warning: a tree written and read back does not compare equal\n");
  figures.fileBytes = FileSize(iFile);
  figures.read = MinimumOfRuns([&] {
    std::unique_ptr<Tree> tree;
    return Timed([&] { return (tree = iPeer.read(iFile)) != nullptr; });
  });
  // Both trees are built from the same shape, and an unequal result counts as a failed run, so a
  // time stands for a comparison that came out equal.
  figures.compare = MinimumOfRuns([&] {
    std::unique_ptr<Tree> current = iPeer.build(iShape);
    std::unique_ptr<Tree> baseline = iPeer.build(iShape);
    return Timed([&] { return iPeer.equal(*current, *baseline); });
  });
  figures.free = MinimumOfRuns([&] {
    std::unique_ptr<Tree> tree = iPeer.build(iShape);
    // Here the freeing itself is the operation: reset destroys the tree between the two clock
    // readings, and the true only tells Timed that nothing failed.
    return Timed([&] {
      tree.reset();
      return true;
    });
  });
  return figures;
}

// ---- this library ----

Peer<KEXStatsTreeDataTree> KexPeer()
{
  Peer<KEXStatsTreeDataTree> peer;
  peer.build = [](const BenchShape& iShape) { return std::unique_ptr<KEXStatsTreeDataTree>(BuildKexTree(iShape)); };
  peer.write = [](KEXStatsTreeDataTree& iTree, const std::string& iPath) {
    return iTree.WriteToFile(KEXUnicodeString(iPath.c_str())) == 1;
  };
  peer.read = [](const std::string& iPath) {
    return std::unique_ptr<KEXStatsTreeDataTree>(KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(iPath.c_str())));
  };
  peer.equal = [](KEXStatsTreeDataTree& iCurrent, KEXStatsTreeDataTree& iBaseline) {
    return KexTreesEqual(iCurrent, iBaseline);
  };
  return peer;
}

// ---- nlohmann::json: a node is {"t": type name, "v": string or number, "c": [children]} ----

nlohmann::json JsonNode(const char* iType, nlohmann::json iValue)
{
  // Leaves get an empty "c" array too, so each node has the same three members whatever its type.
  nlohmann::json node = nlohmann::json::object();
  node["t"] = iType;
  node["v"] = std::move(iValue);
  node["c"] = nlohmann::json::array();
  return node;
}

Peer<nlohmann::json> NlohmannPeer()
{
  Peer<nlohmann::json> peer;
  peer.build = [](const BenchShape& iShape) {
    auto root = std::make_unique<nlohmann::json>(JsonNode("__RootOfDataTree__", "bench"));
    // Children are added through this reference into the root object, which the unique_ptr keeps
    // in place until it is returned.
    nlohmann::json& groups = (*root)["c"];
    for (int group = 0; group < iShape.groups; ++group)
    {
      nlohmann::json groupNode = JsonNode("s", BenchGroupText(group));
      nlohmann::json& children = groupNode["c"];
      for (int child = 0; child < iShape.perGroup; ++child)
      {
        // The kinds repeat in threes: children 0, 1, 2, 3 become d, s, PickedObject, d. RapidPeer
        // and MeasureFloors use the same cycle; a change made in one place alone would leave the
        // columns describing different workloads.
        switch (child % 3)
        {
        case 0: children.push_back(JsonNode("d", BenchDoubleValue(group, child))); break;
        case 1: children.push_back(JsonNode("s", BenchLabelText(child))); break;
        default: children.push_back(JsonNode("PickedObject", BenchFaceText(child)));
        }
      }
      // Moved, as a copy would duplicate the group's children and add that work to the build time.
      // The children reference must not be used after this.
      groups.push_back(std::move(groupNode));
    }
    return root;
  };
  // dump makes the whole text in memory before the file is written, and both steps are in the
  // write time.
  peer.write = [](nlohmann::json& iTree, const std::string& iPath) { return WriteText(iPath, iTree.dump()); };
  peer.read = [](const std::string& iPath) {
    // parse throws on malformed text, and on the empty string that FileText gives for an unopened
    // file. Nothing catches it, so the child ends abnormally and the run counts as failed.
    return std::make_unique<nlohmann::json>(nlohmann::json::parse(FileText(iPath)));
  };
  peer.equal = [](nlohmann::json& iCurrent, nlohmann::json& iBaseline) { return iCurrent == iBaseline; };
  return peer;
}

// ---- RapidJSON: the same nodes in a Document with its pool allocator ----

using RapidValue = rapidjson::Value;

// StringRef keeps the pointer and copies nothing, so iType must outlive the document; the callers
// pass string literals. AddMember moves iValue into the node and leaves it null.
RapidValue RapidNode(const char* iType, RapidValue iValue, rapidjson::Document::AllocatorType& ioAllocator)
{
  RapidValue node(rapidjson::kObjectType);
  node.AddMember("t", rapidjson::StringRef(iType), ioAllocator);
  node.AddMember("v", iValue, ioAllocator);
  node.AddMember("c", RapidValue(rapidjson::kArrayType), ioAllocator);
  return node;
}

// The constructor that takes an allocator copies the text into the pool. That is needed because
// callers pass temporary strings, which are gone once the node is made.
RapidValue RapidString(const std::string& iText, rapidjson::Document::AllocatorType& ioAllocator)
{
  return RapidValue(iText.c_str(), static_cast<rapidjson::SizeType>(iText.size()), ioAllocator);
}

Peer<rapidjson::Document> RapidPeer()
{
  Peer<rapidjson::Document> peer;
  peer.build = [](const BenchShape& iShape) {
    auto document = std::make_unique<rapidjson::Document>();
    // Nodes and texts all come from the document's own allocator, so they live exactly as long as
    // the document that is returned.
    auto& allocator = document->GetAllocator();
    RapidValue root = RapidNode("__RootOfDataTree__", RapidString("bench", allocator), allocator);
    RapidValue& groups = root["c"];
    groups.Reserve(static_cast<rapidjson::SizeType>(iShape.groups), allocator);
    for (int group = 0; group < iShape.groups; ++group)
    {
      RapidValue groupNode = RapidNode("s", RapidString(BenchGroupText(group), allocator), allocator);
      RapidValue& children = groupNode["c"];
      for (int child = 0; child < iShape.perGroup; ++child)
      {
        switch (child % 3)
        {
        case 0: children.PushBack(RapidNode("d", RapidValue(BenchDoubleValue(group, child)), allocator), allocator); break;
        case 1: children.PushBack(RapidNode("s", RapidString(BenchLabelText(child), allocator), allocator), allocator); break;
        default:
          children.PushBack(RapidNode("PickedObject", RapidString(BenchFaceText(child), allocator), allocator), allocator);
        }
      }
      // PushBack moves the group into the array and leaves groupNode null; no children are copied.
      groups.PushBack(groupNode, allocator);
    }
    // The cast picks the swap of plain values, which exchanges the contents and leaves the
    // document's allocator in place. The finished tree becomes the document's root, and the local
    // root is left with the null value.
    static_cast<RapidValue&>(*document).Swap(root);
    return document;
  };
  peer.write = [](rapidjson::Document& iTree, const std::string& iPath) {
    FILE* file = std::fopen(iPath.c_str(), "wb");
    if (!file) return false;
    static char buffer[65536];
    rapidjson::FileWriteStream stream(file, buffer, sizeof buffer);
    rapidjson::Writer<rapidjson::FileWriteStream> writer(stream);
    const bool written = iTree.Accept(writer);
    // The stream collects bytes in its own buffer, apart from stdio's, so it has to be flushed
    // before fclose or the end of the text could be lost.
    stream.Flush();
    return std::fclose(file) == 0 && written;
  };
  peer.read = [](const std::string& iPath) -> std::unique_ptr<rapidjson::Document> {
    FILE* file = std::fopen(iPath.c_str(), "rb");
    if (!file) return nullptr;
    static char buffer[65536];
    rapidjson::FileReadStream stream(file, buffer, sizeof buffer);
    auto document = std::make_unique<rapidjson::Document>();
    // Full precision, so that every double reads back as written.
    document->ParseStream<rapidjson::kParseFullPrecisionFlag>(stream);
    // Closed before the parse result is looked at, so the file is closed on both ways out.
    std::fclose(file);
    if (document->HasParseError()) return nullptr;
    return document;
  };
  peer.equal = [](rapidjson::Document& iCurrent, rapidjson::Document& iBaseline) { return iCurrent == iBaseline; };
  return peer;
}

// ---- simdjson: reading only ----

#ifdef KEXSTATS_BENCH_HAVE_SIMDJSON
void MeasureSimdjson(const std::string& iJsonFile, Figures& ioFigures)
{
  // The parser is made inside the timed operation, so setting up its buffers is part of this
  // figure.
  ioFigures.read = MinimumOfRuns([&] {
    return Timed([&] {
      simdjson::dom::parser parser;
      simdjson::dom::element root;
      return parser.load(iJsonFile).get(root) == simdjson::SUCCESS;
    });
  });
  ioFigures.readReused = MinimumOfRuns([&] {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // An untimed first load lets the parser grow its buffers to the size of this file; the timed
    // load after it reuses them. The second load invalidates the first root, which is overwritten
    // and not read again.
    if (parser.load(iJsonFile).get(root) != simdjson::SUCCESS) return kNoFigure;
    return Timed([&] { return parser.load(iJsonFile).get(root) == simdjson::SUCCESS; });
  });
  // PrintTable needs the size for simdjson's MB/s, and this peer does not go through Measure,
  // which sets it for the others.
  ioFigures.fileBytes = FileSize(iJsonFile);
}
#endif

// ---- the floors: one byte per stdio call, no tree ----

struct Floors
{
  // putcBytes writes out bytes already in memory, and putcFormatted also makes them from W's
  // values. getcBytes only counts bytes, while getcFields also undoes the escapes and splits the
  // text into fields.
  double putcBytes = kNoFigure, putcFormatted = kNoFigure, getcBytes = kNoFigure, getcFields = kNoFigure;
};

void PutEscaped(const KEXString& iText, FILE* ioFile)
{
  const char* bytes = iText;
  for (int index = 0; index < iText.GetLengthInChar(); ++index)
  {
    if (bytes[index] == '\\' || bytes[index] == '|') putc_unlocked('\\', ioFile);
    putc_unlocked(bytes[index], ioFile);
  }
  putc_unlocked('|', ioFile);
}

// Up to 20 significant digits, without trailing zeros: 2.5 is written as 2.5| and 0.1 as
// 0.10000000000000000555| here. The longest such text, with sign, point and a three-digit
// exponent, has 27 characters, so 32 are enough. to_chars adds no terminating zero, hence the loop
// up to end.
void PutNumber(double iValue, FILE* ioFile)
{
  char buffer[32];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, iValue, std::chars_format::general, 20).ptr;
  for (const char* byte = buffer; byte != end; ++byte) putc_unlocked(*byte, ioFile);
  putc_unlocked('|', ioFile);
}

Floors MeasureFloors(const BenchShape& iShape, const std::string& iStatsFile)
{
  Floors floors;
  // A file of its own, so that iStatsFile stays intact for the two reading floors below.
  const std::string out = PathOf("floor.stats", iShape);
  floors.putcBytes = MinimumOfRuns([&] {
    // Loaded before the clock starts, so only the writing is timed.
    const std::string bytes = FileText(iStatsFile);
    return Timed([&] {
      FILE* file = std::fopen(out.c_str(), "wb");
      for (const char byte : bytes) putc_unlocked(byte, file);
      return std::fclose(file) == 0;
    });
  });
  // W's own shape written straight from its values, the escaping and number text included.
  floors.putcFormatted = MinimumOfRuns([&] {
    return Timed([&] {
      FILE* file = std::fopen(out.c_str(), "wb");
      // The root has no type name in front: the text starts with its content field, and the bar
      // and newline after the last group close it.
      PutEscaped(KEXString("bench"), file);
      for (int group = 0; group < iShape.groups; ++group)
      {
        // An item is a newline, one tab per level below the groups, its type name, its content
        // and, after its children, one closing bar. A child d holding 2.5 is thus written as a tab
        // and d|2.5|| where the second bar at the end closes the item.
        std::fputs("\ns|", file);
        PutEscaped(KEXString(BenchGroupText(group).c_str()), file);
        for (int child = 0; child < iShape.perGroup; ++child)
        {
          switch (child % 3)
          {
          case 0: std::fputs("\n\td|", file); PutNumber(BenchDoubleValue(group, child), file); break;
          case 1: std::fputs("\n\ts|", file); PutEscaped(KEXString(BenchLabelText(child).c_str()), file); break;
          default: std::fputs("\n\tPickedObject|", file); PutEscaped(KEXString(BenchFaceText(child).c_str()), file);
          }
          putc_unlocked('|', file);
        }
        putc_unlocked('|', file);
      }
      std::fputs("|\n", file);
      return std::fclose(file) == 0;
    });
  });
  floors.getcBytes = MinimumOfRuns([&] {
    return Timed([&] {
      FILE* file = std::fopen(iStatsFile.c_str(), "rb");
      long count = 0;
      while (getc_unlocked(file) != EOF) ++count;
      std::fclose(file);
      // Comparing the count with the file's size makes a read that stopped early a failed run.
      return count == FileSize(iStatsFile);
    });
  });
  floors.getcFields = MinimumOfRuns([&] {
    return Timed([&] {
      FILE* file = std::fopen(iStatsFile.c_str(), "rb");
      std::string field;
      long fields = 0;
      for (int byte = getc_unlocked(file); byte != EOF; byte = getc_unlocked(file))
      {
        // The byte after a backslash is taken as it is, so an escaped bar does not end a field:
        // a\|b| is the single field a|b.
        if (byte == '\\') byte = getc_unlocked(file);
        else if (byte == '|')
        {
          ++fields;
          // clear empties the string but in practice keeps its storage, so later fields of similar
          // length need no new block.
          field.clear();
          continue;
        }
        // A backslash as the very last byte is followed by EOF, which must not be stored as a
        // character; the next getc_unlocked returns EOF again and ends the loop.
        if (byte != EOF) field.push_back(static_cast<char>(byte));
      }
      std::fclose(file);
      return fields > 0;
    });
  });
  std::remove(out.c_str());
  return floors;
}

// ---- the report ----

std::string Cell(double iValue, const char* iFormat = "%.1f")
{
  // iFormat must take exactly one double. EarlierFigures also uses this with %g to write the scale
  // into a command line, where 0.1 becomes 0.1.
  if (std::isnan(iValue)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, iFormat, iValue);
  return text;
}

// RunScale fills this by position, so the order of the members has to match its initializer. simd
// holds only read figures and a file size, and earlier is filled only when --earlier was given.
struct ScaleResult
{
  double scale;
  BenchShape shape;
  Figures ours, nlohmann, rapid, simd, earlier;
  Floors floors;
};

// The rows of the table's "this library" column, by name, with the figure each holds.
const std::pair<const char*, double Figures::*> kOurRows[] = {
    {"build", &Figures::build},     {"write", &Figures::write}, {"read", &Figures::read},
    {"compare", &Figures::compare}, {"free", &Figures::free},   {"heap B per item", &Figures::heapPerItem}};

// The figures for this library that an earlier build of this program prints at iScale (its
// table's "this library" column); what it does not print stays unmeasured.
Figures EarlierFigures(double iScale)
{
  Figures figures;
  // --earlier is not passed on, so the other program measures itself only. It gets a single scale,
  // so its output holds one table.
  const std::string command = "'" + gEarlier + "' --runs " + std::to_string(gRuns) + " --scales " + Cell(iScale, "%g");
  std::fflush(stdout);
  FILE* output = popen(command.c_str(), "r");
  if (!output) return figures;
  char line[512];
  while (std::fgets(line, sizeof line, output))
  {
    char name[32];
    double value = 0;
    // Lets through only lines of the form name, then number. In the heading the second cell is no
    // number, "write MB/s" stops at the slash, and a "-" cell does not parse, so these are
    // skipped. The 31 leaves room in name for the terminating zero.
    if (std::sscanf(line, "| %31[a-zA-Z ] | %lf |", name, &value) != 2) continue;
    std::string trimmed(name);
    // The name cell is padded to 18 columns and the pattern takes the padding too; without this
    // cut "build" would match no row.
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    for (const auto& row : kOurRows)
      if (trimmed == row.first) figures.*row.second = value;
  }
  pclose(output);
  return figures;
}

void PrintTable(const ScaleResult& iResult)
{
  const Figures& o = iResult.ours;
  const Figures& n = iResult.nlohmann;
  const Figures& r = iResult.rapid;
  const Figures& s = iResult.simd;
  std::printf("\nW at %gx: %ld items; stats file %.1f MB, JSON %.1f MB (ms, minimum of %d runs)\n", iResult.scale,
              iResult.shape.Items(), o.fileBytes / 1e6, n.fileBytes / 1e6, gRuns);
  std::printf("| %-18s | %12s | %14s | %12s | %22s | %26s |\n", "operation", "this library", "nlohmann::json",
              "RapidJSON", "simdjson (new/reused)", "one byte per call (plain/fields)");
  std::printf("|%s|\n", std::string(128, '-').c_str());
  auto row = [](const char* iName, double iOurs, double iNlohmann, double iRapid, const std::string& iSimd,
                const std::string& iFloor) {
    std::printf("| %-18s | %12s | %14s | %12s | %22s | %32s |\n", iName, Cell(iOurs).c_str(), Cell(iNlohmann).c_str(),
                Cell(iRapid).c_str(), iSimd.c_str(), iFloor.c_str());
  };
  const Floors& f = iResult.floors;
  row("build", o.build, n.build, r.build, "-", "-");
  row("write", o.write, n.write, r.write, "-", Cell(f.putcBytes) + " / " + Cell(f.putcFormatted));
  row("read", o.read, n.read, r.read, Cell(s.read) + " / " + Cell(s.readReused),
      Cell(f.getcBytes) + " / " + Cell(f.getcFields));
  row("compare", o.compare, n.compare, r.compare, "-", "-");
  row("free", o.free, n.free, r.free, "-", "-");
  std::printf("| %-18s | %12s | %14s | %12s | %22s | %32s |\n", "heap B per item", Cell(o.heapPerItem, "%.0f").c_str(),
              Cell(n.heapPerItem, "%.0f").c_str(), Cell(r.heapPerItem, "%.0f").c_str(), "-", "-");
  // Bytes / 1e3 / ms equals megabytes per second: 50,000,000 bytes in 100 ms give 50,000 / 100 =
  // 500. Each library is divided into the size of its own file. An unmeasured time makes the
  // quotient NaN, printed as "-".
  std::printf("| %-18s | %12s | %14s | %12s | %22s | %32s |\n", "write MB/s", Cell(o.fileBytes / 1e3 / o.write, "%.0f").c_str(),
              Cell(n.fileBytes / 1e3 / n.write, "%.0f").c_str(), Cell(r.fileBytes / 1e3 / r.write, "%.0f").c_str(), "-", "-");
  std::printf("| %-18s | %12s | %14s | %12s | %22s | %32s |\n", "read MB/s", Cell(o.fileBytes / 1e3 / o.read, "%.0f").c_str(),
              Cell(n.fileBytes / 1e3 / n.read, "%.0f").c_str(), Cell(r.fileBytes / 1e3 / r.read, "%.0f").c_str(),
              Cell(s.fileBytes / 1e3 / s.read, "%.0f").c_str(), "-");
}

// A ratio and whether it reaches its target: `wanted` is the least (or, with iAtMost, the
// most) that the ratio may be.
void Target(const char* iWhat, double iRatio, double iWanted, bool iAtMost = false)
{
  // Comparisons with NaN are false, so without the separate test an unmeasured ratio would be
  // shown as MISSED. With a least value of 3, a ratio of 3.4 is met; with a most of 1.5, a ratio
  // of 1.6 is missed.
  const bool met = !std::isnan(iRatio) && (iAtMost ? iRatio <= iWanted : iRatio >= iWanted);
  std::printf("  %-52s %7.2f   (target %s %.2f)  %s\n", iWhat, iRatio, iAtMost ? "<=" : ">=", iWanted,
              std::isnan(iRatio) ? "not measured" : (met ? "met" : "MISSED"));
}

void PrintTargets(const ScaleResult& iResult)
{
  const Figures& o = iResult.ours;
  const Figures& n = iResult.nlohmann;
  const Figures& r = iResult.rapid;
  std::printf("\nRatios at %gx (peer time / our time unless noted):\n", iResult.scale);
  Target("write: nlohmann::json / ours", n.write / o.write, 3);
  // The direction turns round here: our time is on top, so smaller is better and the target is an
  // upper limit.
  Target("write: ours / putc_unlocked per byte", o.write / iResult.floors.putcBytes, 1.5, true);
  Target("read: RapidJSON / ours", r.read / o.read, 2);
  Target("read: nlohmann::json / ours", n.read / o.read, 4);
  Target("read: simdjson, new parser / ours", iResult.simd.read / o.read, 1);
  Target("compare: nlohmann::json == / ours", n.compare / o.compare, 4);
  // Not a ratio but the plain byte count, held to an upper limit.
  Target("heap: our bytes per item", o.heapPerItem, 48, true);
  Target("free: RapidJSON / ours", r.free / o.free, 6);
  if (gEarlier.empty()) return;
  const Figures& e = iResult.earlier;
  std::printf("\nBeside the earlier build %s at %gx (ms; ours / earlier):\n", gEarlier.c_str(), iResult.scale);
  for (const auto& row : kOurRows)
    std::printf("  %-18s %10s %10s %7.2f\n", row.first, Cell(e.*row.second).c_str(), Cell(o.*row.second).c_str(),
                o.*row.second / e.*row.second);
  // Met when this build reads in at most 65 percent of the earlier build's time.
  Target("read: ours / earlier build", o.read / e.read, 0.65, true);
}

void PrintGrowth(const ScaleResult& iOne, const ScaleResult& iFour)
{
  std::printf("\nGrowth of this library from %gx to %gx (time ratio; items grew %.2f times):\n", iOne.scale,
              iFour.scale, static_cast<double>(iFour.shape.Items()) / static_cast<double>(iOne.shape.Items()));
  const Figures& a = iOne.ours;
  const Figures& b = iFour.ours;
  // If the items grow 4 times, time in proportion to them gives a ratio of 4; the limit of 4.3
  // leaves 7.5 percent above that. Quadratic work would come out near 16.
  Target("build", b.build / a.build, 4.3, true);
  Target("write", b.write / a.write, 4.3, true);
  Target("read", b.read / a.read, 4.3, true);
  Target("compare", b.compare / a.compare, 4.3, true);
  Target("free", b.free / a.free, 4.3, true);
}

ScaleResult RunScale(double iScale)
{
  ScaleResult result{iScale, BenchShapeAt(iScale), {}, {}, {}, {}, {}, {}};
  const std::string statsFile = PathOf("ours.stats", result.shape);
  const std::string nlohmannFile = PathOf("nlohmann.json", result.shape);
  const std::string rapidFile = PathOf("rapid.json", result.shape);
  std::printf("measuring %gx ...\n", iScale);
  // The order matters from here on: the floors read the stats file that this call leaves behind,
  // and simdjson reads the file left by RapidJSON's turn. The files may be removed only after
  // that.
  result.ours = Measure(KexPeer(), result.shape, statsFile);
  result.floors = MeasureFloors(result.shape, statsFile);
  result.nlohmann = Measure(NlohmannPeer(), result.shape, nlohmannFile);
  result.rapid = Measure(RapidPeer(), result.shape, rapidFile);
#ifdef KEXSTATS_BENCH_HAVE_SIMDJSON
  MeasureSimdjson(rapidFile, result.simd);
#endif
  for (const std::string& file : {statsFile, nlohmannFile, rapidFile}) std::remove(file.c_str());
  if (!gEarlier.empty()) result.earlier = EarlierFigures(iScale);
  return result;
}
} // namespace

// Usage: kexstats_peers [--runs N] [--scales 0.1,1,4] [--earlier PROGRAM]
// PROGRAM is an earlier build of kexstats_peers (bench/build-earlier.sh makes one), run at each
// scale after this build's figures so that both are recorded in one run.
int main(int argc, char** argv)
{
  std::vector<double> scales = {0.1, 1, 4};
  // Options are taken in pairs of name and value. A last option without a value is ignored, and an
  // unknown one is skipped together with the argument after it.
  for (int index = 1; index + 1 < argc; index += 2)
  {
    // atoi gives 0 for text that is no number; raising it to 1 makes sure that MinimumOfRuns has
    // at least one measured run.
    if (std::strcmp(argv[index], "--runs") == 0) gRuns = std::max(1, std::atoi(argv[index + 1]));
    else if (std::strcmp(argv[index], "--scales") == 0)
    {
      scales.clear();
      // strtok cuts the argument in place and passes over empty parts, so "1,,4" gives the scales
      // 1 and 4.
      for (char* item = std::strtok(argv[index + 1], ","); item; item = std::strtok(nullptr, ","))
        scales.push_back(std::atof(item));
    }
    else if (std::strcmp(argv[index], "--earlier") == 0)
      gEarlier = argv[index + 1];
  }
  // Has to outlive the measuring below, since PathOf reaches it through gScratch.
  const ScratchDir scratch;
  gScratch = &scratch;

  std::vector<ScaleResult> results;
  // All scales are measured before any table is printed, so the tables, targets and growth stand
  // together at the end.
  for (const double scale : scales) results.push_back(RunScale(scale));
  for (const ScaleResult& result : results) PrintTable(result);
  for (const ScaleResult& result : results) PrintTargets(result);
  // Comparing doubles exactly works here because 1 and 4 have exact values. Growth is printed only
  // when both scales were measured, in whatever order they were given.
  const auto one = std::find_if(results.begin(), results.end(), [](const ScaleResult& r) { return r.scale == 1; });
  const auto four = std::find_if(results.begin(), results.end(), [](const ScaleResult& r) { return r.scale == 4; });
  if (one != results.end() && four != results.end()) PrintGrowth(*one, *four);
  return 0;
}
