// What this process knows of its run, for the records its checks leave: the test program and
// the test running now (told by the GoogleTest glue), the process record written once into
// each output directory used, and the files each test wrote, so that two tests writing one
// file are caught.
#ifndef KEXSTATS_TESTING_RUN_NOTES_H
#define KEXSTATS_TESTING_RUN_NOTES_H

#include "KEXStatsTreeRunRecord.h"

#include <string>

namespace kexstats
{
namespace check
{
// The test running now ("" outside a test) and this process's record id ("" when no program
// was noted, see NoteTestProgram).
std::string CurrentTest();
std::string ProcessId();
// The shard of GoogleTest's sharding variables, as "INDEX/TOTAL"; "" when unsharded.
std::string ShardOfThisProcess();

// Writes this process's record into iOutputDirectory unless it was written there already.
// Done, or why it could not be written.
workflow::Outcome EnsureProcessRecord(const std::string& iOutputDirectory);

// Claims the current file at iPath (in iOutputDirectory, named iFileName) for test iTest.
// "" when no other test of this run wrote it: neither another test of this process nor, once
// a run's start is marked in the directory, a test whose record is of this run. Else the name
// of that other test.
std::string ClaimFile(const std::string& iOutputDirectory, const std::string& iFileName, const std::string& iPath,
                      const std::string& iTest);
} // namespace check
} // namespace kexstats

#endif
