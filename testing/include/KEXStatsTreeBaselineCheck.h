// The baseline check for test programs: writes the current tree, compares it with its baseline
// through the library's own check and tells the author every difference and how to accept it.
#ifndef KEXSTATS_TESTING_BASELINE_CHECK_H
#define KEXSTATS_TESTING_BASELINE_CHECK_H

#include "KEXStatsTreeDataTree.h"
#include "KEXStatsTreeDiff.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kexstats
{
// How one check is judged, over the rules file beside the baselines (kexstats.toml), whose
// rules apply where these options leave a difference. Every option in use is named in the
// check's message, and a check that passes because of one, or of a rule, says what it let
// through.
struct BaselineCheckOptions
{
  // Where the current file is written and the baseline read. Empty: the directory that the
  // library's own path functions take from the environment ("ZUL_PQS_OUT";
  // "KEXStatsTree_InputPath", else "ZUL_PQS_IN"), read once per process as the library reads
  // it. Giving them lets each test use directories of its own. With neither for the baselines
  // the check fails; a missing output directory is created.
  std::string outputDirectory;
  std::string baselineDirectory;
  // Two numbers match when they differ by at most absTolerance, or by at most relTolerance
  // times the larger magnitude.
  double absTolerance = 0;
  double relTolerance = 0;
  // Position paths ("/3", "/2/1") whose subtrees are left out on both sides.
  std::vector<std::string> ignoredPaths;
  // Which differences fail the check. Unset: every difference in the whole tree, below typed
  // items and in the root's content too, but for what the rules file lets through (its
  // compare = "library" included). Compare::LibraryCheck: only where the library's check
  // looks, the others being warnings. Set either way, it wins over the rules file's compare.
  std::optional<Compare> compare;
  // The variant of the baselines, such as "linux-gcc12" (letters, digits, '-', '_', '+'): the
  // check compares with name.linux-gcc12.stats when that exists, else with name.stats. Empty:
  // the environment variable "KEXSTATS_VARIANT", read at every check (unset: no variant).
  std::string variant;
  // The message lists at most this many differences that count, and as many of those that the
  // options let through, then says how many more there are (0: all of them). The verdict
  // covers every difference whatever this is; it bounds the message and the work of a tree
  // that differs everywhere (a chain 80,000 levels deep that differs at every level).
  std::size_t maxListedDifferences = 100;
};

struct BaselineCheckResult
{
  bool passed = false;
  // Resolved paths of the current file and of the baseline; empty when resolving failed.
  std::string currentPath;
  std::string baselinePath;
  // What a person must read: on failure what failed and what to do about it; on a pass the
  // warnings, what the options let through and any baseline written. Empty for a clean pass.
  std::string message;
  // For CI systems' reports: the verdict of the check's record ("match", "differ", "new",
  // "unreadable"; empty when the check was refused before it compared), the largest absolute
  // and relative difference of two numbers (0 when there is none), and the shell command that
  // accepts the current file (empty when there is nothing to accept).
  std::string verdict;
  double largestAbsoluteDifference = 0;
  double largestRelativeDifference = 0;
  std::string acceptCommand;
};

// The whole check of iCurrent against the baseline stats file iFileName (a plain file name):
//  - resolves both paths and refuses, as a failure naming the variables to set, to compare a
//    file with itself (the same path, or the same file on disk) or to go without a baseline
//    directory; chooses the variant's baseline or the generic one (see variant);
//  - reads the rules file of the baseline directory, kexstats.toml, when there is one; a rules
//    file that cannot be used fails the check with its place and what is wrong;
//  - writes iCurrent to the current path with the library's writer, creating a missing output
//    directory;
//  - reads the baseline with the library's reader and fails when it is not in the form the
//    library writes (CRLF line ends, cut short, edited by hand, bytes after the tree), with the
//    cause, the first place that departs and the fix;
//  - compares with the difference engine over the whole tree and with the library's IsSameAs,
//    whose report lines are captured into the message instead of reaching std::cout; the
//    verdict is the engine's under the options and rules (see BaselineCheckOptions), and the
//    message says when the library's check alone would have decided otherwise;
//  - on failure the message holds the differences (see maxListedDifferences) with their
//    labelled paths and both values, the library's report lines, and the command that accepts
//    the current file; every difference listed that was let through is named with the option
//    or the rule (file and line) that did.
// A missing baseline fails with its path and the accept command, the current file kept.
// Every check that wrote its current file leaves a record beside it (in the output directory's
// folder .kexstats, written atomically, so any number of test processes may check at once):
// the test, the file, the verdict, the options, the counts of differences and the largest
// differences of numbers, the shard, and the bytes compared; kexstats takes the file's state
// from it. A check fails when its record cannot be written, and when another test of the same
// run (see NoteCurrentTest) wrote the same current file, naming both tests.
// The environment variable "KEXSTATS_UPDATE_BASELINES", read at every check, chooses what
// may be written: "none" (or unset: nothing), "missing" (baselines that do not exist yet),
// "all" (also every baseline that fails the check, or cannot be read). A written baseline is
// replaced atomically and makes the check pass, with a message saying so; its directory is
// created when it does not exist. With a variant, the variant's file is written only when the
// current file differs from the generic baseline (see kexstats accept). When "CI" is set to a true value (anything but empty, 0,
// false, no or off), read at every check too, an update mode is refused: the check fails and
// nothing is written. Never throws for a failed check; the tree is not changed. Uses
// std::cout for the library's report lines while it runs: call it from one thread at a time.
BaselineCheckResult CheckAgainstBaseline(KEXStatsTreeDataTree& iCurrent, const std::string& iFileName,
                                         const BaselineCheckOptions& iOptions = BaselineCheckOptions());

// The test program whose checks follow, for the run records that its checks leave (see
// CheckAgainstBaseline): its name (a path, of which the file name is kept; empty: this
// process's executable), every test it
// holds that runs when no filter or shard is given, and those it was asked to run this time
// (full names, "Suite.Name"). The GoogleTest assertions' header notes its program by itself; a
// program that runs tests of its own way may call it before its first check. The process's
// record is written into each output directory a check uses (and at once into that of
// ZUL_PQS_OUT, when set), so that kexstats knows which checks the run was meant to make and
// which files are left over from earlier runs.
struct TestProgram
{
  std::string name;
  std::vector<std::string> tests;
  std::vector<std::string> selected;
};
void NoteTestProgram(const TestProgram& iProgram);

// The test whose checks follow (its full name); "" when it has ended. Its checks' records
// name it, and a check fails when another test of the same run wrote its file.
void NoteCurrentTest(const std::string& iFullName);

// True when the checks run as CTest tests that kexstats_discover_tests set up (it sets
// KEXSTATS_CTEST=1 for them): the GoogleTest assertions then also print CTest measurements.
bool RunsUnderCTest();

// A stats file name made from a test's names, of letters, digits, '_', '-', '+' and '.' only:
// "<suite>.<test>[.<suffix>].stats", where letters, digits and '_' stay, each '/' (as in the
// names of parameterised and typed tests) becomes '-', and every other byte becomes '+' and
// its two hexadecimal digits ("a b" gives "a+20b", "a-b" "a+2Db", "\xC3\xA9" "+C3+A9"). Distinct
// names give distinct file names. An empty suffix adds nothing.
std::string StatsFileNameForTest(const std::string& iSuiteName, const std::string& iTestName,
                                 const std::string& iSuffix = std::string());
} // namespace kexstats

#endif
