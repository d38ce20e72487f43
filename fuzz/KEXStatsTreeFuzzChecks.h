// Whole-behaviour checks of stats file reading and writing for arbitrary input bytes, shared by
// the fuzz targets, the corpus replay test and the truncation and corruption tests.
#ifndef KEXStatsTreeFuzzChecks_h
#define KEXStatsTreeFuzzChecks_h

#include "scratch_dir.h"

#include <string>

// Reads iBytes as a stats file through KEXStatsTreeDataTree::ReadFromFile and checks the result
// against an independent reading of the format: the exact report lines (none for a tree), a
// tree exactly when the bytes hold one, and for a tree the round trip: writing it succeeds
// silently and gives the canonical bytes, reading those back gives a tree that compares equal
// both ways, and writing that tree gives the same bytes again. Returns "" when all holds, else
// a description of the first difference.
std::string KEXStatsTreeCheckTreeRoundTrip(const std::string& iBytes, const ScratchDir& iDir);

// Reads the bytes after the first as a sequence of fields through KEXStatsTreeReadableFile; bit
// (i mod 8) of the first byte picks ReadTypeName (1) or ReadItemContent (0) for the i-th call.
// Checks each result and text against an independent reading, that the end of the data stays
// the end, and that KEXStatsTreeWritableFile writes every text read to the escaped bytes that
// read back as the same texts. Returns "" when all holds, else a description of the first
// difference.
std::string KEXStatsTreeCheckFieldReader(const std::string& iInput, const ScratchDir& iDir);

// Where a fuzz target keeps the files of its inputs: /dev/shm, in memory, where it can be
// written, else "" (ScratchDir's default). The library reads and writes paths, not memory.
std::string KEXStatsTreeFuzzScratchParent();

// The bytes as readable text: printable ASCII unchanged, every other byte as \xNN, cut after
// iLimit input bytes with "...".
std::string KEXStatsTreeQuoteBytes(const std::string& iBytes, std::size_t iLimit = 200);

#endif
