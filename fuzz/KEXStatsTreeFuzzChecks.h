// Whole-behaviour checks of stats file reading and writing for arbitrary input bytes, shared by
// the fuzz targets, the corpus replay test and the truncation and corruption tests.
#ifndef KEXStatsTreeFuzzChecks_h
#define KEXStatsTreeFuzzChecks_h

#include <string>

// A directory of its own for the files that the checks write; removed with what it holds when
// the object is destroyed.
class KEXStatsTreeScratchDir
{
public:
  // Creates a new directory under iParent ($TMPDIR, else /tmp, when empty). Throws
  // std::runtime_error when no directory can be made.
  explicit KEXStatsTreeScratchDir(const std::string& iParent = std::string());
  ~KEXStatsTreeScratchDir();
  KEXStatsTreeScratchDir(const KEXStatsTreeScratchDir&) = delete;
  KEXStatsTreeScratchDir& operator=(const KEXStatsTreeScratchDir&) = delete;

  // The full path of iName in the directory.
  std::string PathOf(const std::string& iName) const;

private:
  std::string _Path;
};

// Reads iBytes as a stats file through KEXStatsTreeDataTree::ReadFromFile and checks the result
// against an independent reading of the format: the exact report lines (none for a tree), a
// tree exactly when the bytes hold one, and for a tree the round trip: writing it succeeds
// silently and gives the canonical bytes, reading those back gives a tree that compares equal
// both ways, and writing that tree gives the same bytes again. Returns "" when all holds, else
// a description of the first difference.
std::string KEXStatsTreeCheckTreeRoundTrip(const std::string& iBytes, const KEXStatsTreeScratchDir& iDir);

// Reads the bytes after the first as a sequence of fields through KEXStatsTreeReadableFile; bit
// (i mod 8) of the first byte picks ReadTypeName (1) or ReadItemContent (0) for the i-th call.
// Checks each result and text against an independent reading, that the end of the data stays
// the end, and that KEXStatsTreeWritableFile writes every text read to the escaped bytes that
// read back as the same texts. Returns "" when all holds, else a description of the first
// difference.
std::string KEXStatsTreeCheckFieldReader(const std::string& iInput, const KEXStatsTreeScratchDir& iDir);

// Where a fuzz target keeps the files of its inputs: /dev/shm, in memory, where it can be
// written, else "" (the temporary directory). The library reads and writes paths, not memory.
std::string KEXStatsTreeFuzzScratchParent();

// The bytes of the file at iPath ("" when it cannot be read).
std::string KEXStatsTreeReadBytes(const std::string& iPath);
// Creates or empties the file at iPath and writes iBytes to it; false when that failed.
bool KEXStatsTreeWriteBytes(const std::string& iPath, const std::string& iBytes);

// The bytes as readable text: printable ASCII unchanged, every other byte as \xNN, cut after
// iLimit input bytes with "...".
std::string KEXStatsTreeQuoteBytes(const std::string& iBytes, std::size_t iLimit = 200);

#endif
