// What a run leaves beside its current files, written by the testing companion and read by the
// tool through this one piece of code: a record of each check, a record of each test program's
// process (the tests it holds and those it was asked to run), and the mark that a run's start
// leaves. All of it lives in the output directory's folder kRunFolder, as JSON.
#ifndef KEXSTATS_WORKFLOW_RUN_RECORD_H
#define KEXSTATS_WORKFLOW_RUN_RECORD_H

#include "KEXStatsTreeOutcome.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
// The folder of the run's records inside an output directory: hidden, so that listing the
// output directory's files never meets it.
extern const char* const kRunFolder; // ".kexstats"

// How a check was judged: the test's own options, as the engine takes them, and the rules file
// of the baseline directory in force under them.
struct CheckRules
{
  double absTolerance = 0;
  double relTolerance = 0;
  std::vector<std::string> ignoredPaths;
  // The test's choice of comparison: "whole" or "library"; "" when it made none (the whole
  // tree, but for what the rules file's compare = "library" lets through).
  std::string compare;
  // The rules file in force (see Rules): its path and the digest of its bytes; both empty when
  // there was none. A reader whose rules file has another digest judges the file again.
  std::string rulesPath;
  std::string rulesDigest;
  // The test's options as the check's message names them ("rel tolerance 1e-12").
  std::vector<std::string> described;
};

// What one check found, written beside its current file when the check is made.
struct CheckRecord
{
  // The test's full name ("Suite.Name"); empty for a check made outside a GoogleTest test.
  std::string test;
  // The stats file name, which is also the record's name.
  std::string file;
  // "match", "differ", "new" (no baseline) or "unreadable" (the baseline does not read).
  std::string verdict;
  bool passed = false;
  CheckRules rules;
  // The baseline variant the check asked for ("" none), and whether it compared with that
  // variant's file (else with the generic baseline; see BaselineChoice).
  std::string variant;
  bool variantUsed = false;
  // Differences that fail the check, those the options let through, and those the library's
  // check does not look at.
  long failing = 0;
  long allowed = 0;
  long unseen = 0;
  // The largest absolute and relative difference of two numbers; 0 when there is none.
  double largestAbsolute = 0;
  double largestRelative = 0;
  // The shard the check ran in, as "INDEX/TOTAL" of GoogleTest's sharding; empty: unsharded.
  std::string shard;
  // The process record (see ProgramRecord::id) of the process that made the check.
  std::string process;
  // When the check was made (nanoseconds since 1970, this machine's clock).
  std::int64_t time = 0;
  // The bytes the check compared: the current file's and the baseline's (when present) size
  // and ContentHash, so that a reader knows whether the files are still those.
  std::uint64_t currentSize = 0;
  std::uint64_t currentHash = 0;
  bool baselinePresent = false;
  std::uint64_t baselineSize = 0;
  std::uint64_t baselineHash = 0;
};

// A test program's process, as its checks' records name it.
struct ProgramRecord
{
  // "<program>-<process id>-<start time>": one per process.
  std::string id;
  // The program's file name, which tells runs of one program apart from those of another.
  std::string program;
  // When the process started (nanoseconds since 1970).
  std::int64_t started = 0;
  // Every test the program holds that runs when no filter or shard is given; full names,
  // sorted. Written once for all processes of the program that hold the same tests, into a
  // suite file named by suite, so that a process record stays small however many processes a
  // run has (CTest runs one per test): a record read back names its tests by suite only (see
  // RunRecords::suites) and has tests empty.
  std::vector<std::string> tests;
  std::string suite;
  // The tests it was asked to run this time; full names, sorted.
  std::vector<std::string> selected;
  std::string shard;
};

// The mark of a run's start (kexstats begin, the CTest fixture): records made before it belong
// to earlier runs. Its suite names the test programs the run is meant to run, each with its
// tests, when they are known.
struct RunStart
{
  std::int64_t started = 0;
  std::vector<ProgramRecord> suite; // program and tests only
};

// FNV-1a, 64 bits: the same bytes give the same number on every machine.
std::uint64_t ContentHash(const std::string& iBytes);
// ContentHash as 16 lowercase hex digits, for names and digests that runs compare as text.
std::string ContentDigest(const std::string& iBytes);

// The name of the suite file of a program holding iTests (see ProgramRecord::suite).
std::string SuiteOf(const std::string& iProgram, const std::vector<std::string>& iTests);

// Nanoseconds since 1970 by this machine's clock.
std::int64_t TimeNow();

// Where each record lives in iOutputDirectory.
std::string CheckRecordPath(const std::string& iOutputDirectory, const std::string& iFileName);
std::string ProgramRecordPath(const std::string& iOutputDirectory, const std::string& iProcessId);
std::string RunStartPath(const std::string& iOutputDirectory);

// Each record as its JSON text, and back. Parse gives Done, or NotStatsFile with the cause when
// the text is not such a record (cut short, not JSON, a field of the wrong kind).
std::string ToJson(const CheckRecord& iRecord);
std::string ToJson(const ProgramRecord& iRecord);
std::string ToJson(const RunStart& iStart);
Outcome Parse(const std::string& iPath, const std::string& iText, CheckRecord& oRecord);
Outcome Parse(const std::string& iPath, const std::string& iText, ProgramRecord& oRecord);
Outcome Parse(const std::string& iPath, const std::string& iText, RunStart& oStart);

// Writes a record into iOutputDirectory's kRunFolder (made when missing), whole and
// atomically, so that any number of processes may write records at once and a reader sees
// each whole or not at all. Done, or CannotWrite. A run's start also removes the records of
// processes that started before it.
Outcome WriteCheckRecord(const std::string& iOutputDirectory, const CheckRecord& iRecord);
Outcome WriteProgramRecord(const std::string& iOutputDirectory, const ProgramRecord& iRecord);
Outcome WriteRunStart(const std::string& iOutputDirectory, const RunStart& iStart);

// Reads the record of iFileName: Done, Missing when there is none, or what failed.
Outcome ReadCheckRecord(const std::string& iOutputDirectory, const std::string& iFileName, CheckRecord& oRecord);
Outcome ReadRunStart(const std::string& iOutputDirectory, RunStart& oStart);

// Everything recorded in iOutputDirectory: every check record and process record that reads
// (one that does not is skipped and its path put in oUnreadable), and the run's start (started
// 0 when there is none). Done, or CannotRead when a folder of records exists but cannot be
// listed.
struct RunRecords
{
  std::vector<CheckRecord> checks; // sorted by file
  std::vector<ProgramRecord> programs;
  std::map<std::string, std::vector<std::string>> suites; // the tests of each suite the programs name
  RunStart start;
  std::vector<std::string> unreadable;
};
Outcome ReadRunRecords(const std::string& iOutputDirectory, RunRecords& oRecords);
// The run that a build tree's tests make (kexstats_discover_tests), noted in the build tree's
// top directory as kBuildRunFile when the run starts, so that the tool finds it from there or
// from any directory below with no option.
extern const char* const kBuildRunFile; // "KEXStatsTreeRun.json"
struct BuildRun
{
  std::vector<std::string> outputDirectories;
  std::string baselineDirectory;
};
// Adds iOutputDirectory (when absent) and sets iBaselineDirectory in the note of the build tree
// iBuildDirectory, written atomically. Done, or what failed.
Outcome NoteBuildRun(const std::string& iBuildDirectory, const std::string& iOutputDirectory,
                     const std::string& iBaselineDirectory);
// The note of the nearest build tree at or above the working directory: Done, Missing when
// there is none, or why the one found does not read.
Outcome FindBuildRun(BuildRun& oRun);
} // namespace workflow
} // namespace kexstats

#endif
