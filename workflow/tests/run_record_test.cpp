// Tests of the run's records: every field survives writing and reading, what is not such a
// record is refused with the reason, and records written by many processes at once are each
// read whole.
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeRunRecord.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace workflow = kexstats::workflow;
using workflow::OutcomeKind;

// The values are picked to be hard to carry through text, so that a lossy writer or reader shows
// up. The function is also the fixture of the test with many processes, which relies on each call
// giving the same file name.
workflow::CheckRecord FullRecord()
{
  workflow::CheckRecord record;
  record.test = "Mesh.Cube";
  record.file = "Mesh.Cube.a+20b.stats";
  record.verdict = "differ";
  record.rules = {1e-9,
                  1e-12,
                  {"/3", "/2/1"},
                  "library",
                  "base/kexstats.toml",
                  "00000000deadbeef",
                  {"abs tolerance 1e-09", "rel tolerance 1e-12", "ignoring /3", "compare as the library's check"}};
  record.variant = "linux";
  record.variantUsed = true;
  record.failing = 3;
  record.allowed = 2;
  record.unseen = 1;
  record.largestAbsolute = 0.5;
  // JSON has no number for infinity, so this value needs a form of its own in the record.
  record.largestRelative = std::numeric_limits<double>::infinity();
  record.shard = "1/4";
  record.process = "mesh_test-12-34";
  // Above 2^53 and odd, so a reader that went through a double would round it.
  record.time = 1700000000123456789;
  record.currentSize = 42;
  // The largest unsigned 64-bit value: it fits neither a signed 64-bit integer nor a double
  // exactly.
  record.currentHash = 0xFFFFFFFFFFFFFFFFULL;
  record.baselinePresent = true;
  record.baselineSize = 7;
  record.baselineHash = 12345;
  return record;
}

TEST(RunRecords, EveryFieldSurvivesWritingAndReading)
{
  ScratchDir dir;
  const workflow::CheckRecord written = FullRecord();
  ASSERT_TRUE(workflow::WriteCheckRecord(dir.Path(), written).Ok());
  workflow::CheckRecord read;
  // A check record is found again by the directory and its file field, not by its test name.
  ASSERT_TRUE(workflow::ReadCheckRecord(dir.Path(), written.file, read).Ok());
  EXPECT_EQ(workflow::ToJson(read), workflow::ToJson(written));
  EXPECT_TRUE(std::isinf(read.largestRelative));
  EXPECT_EQ(read.currentHash, written.currentHash);

  // Started at 99, after the run's start at 55 below, so the record counts as one of this run.
  workflow::ProgramRecord program{"mesh_test-12-34", "mesh_test", 99, {"Mesh.Cube", "Mesh.Sphere"}, "", {"Mesh.Cube"}, "1/4"};
  ASSERT_TRUE(workflow::WriteProgramRecord(dir.Path(), program).Ok());
  workflow::RunStart start{55, {workflow::ProgramRecord{"", "mesh_test", 0, {"Mesh.Cube", "Mesh.Sphere"}, "", {}, ""}}};
  ASSERT_TRUE(workflow::WriteRunStart(dir.Path(), start).Ok());

  workflow::RunRecords all;
  ASSERT_TRUE(workflow::ReadRunRecords(dir.Path(), all).Ok());
  ASSERT_EQ(all.checks.size(), 1u);
  ASSERT_EQ(all.programs.size(), 1u);
  // The tests are kept once per suite, apart from the processes that hold them.
  EXPECT_EQ(workflow::ToJson(all.programs[0]), workflow::ToJson(program));
  // The suite's key follows from the program's name and its tests, and the same key finds the list
  // of tests in all.suites.
  EXPECT_EQ(all.programs[0].suite, workflow::SuiteOf("mesh_test", program.tests));
  EXPECT_EQ(all.suites.at(all.programs[0].suite), program.tests);
  EXPECT_EQ(workflow::ToJson(all.start), workflow::ToJson(start));
  EXPECT_TRUE(all.unreadable.empty());
  // Nothing of the records shows among the directory's files.
  std::vector<std::string> files;
  ASSERT_TRUE(workflow::ListRegularFiles(dir.Path(), files).Ok());
  EXPECT_TRUE(files.empty());
}

// The rows go from text that is no object, through a wrong format or kind, to a field of the wrong
// type. Formats 1 and 3 are refused while the last row, with format 2 and the right kind, gets as
// far as its field "test", so its cause is a different one.
TEST(RunRecords, WhatIsNotSuchARecordIsRefusedWithTheReason)
{
  const struct
  {
    const char* text;
    const char* cause;
  } cases[] = {
    {"", "not a JSON object"},
    {"[1, 2]", "not a JSON object"},
    {"{\"format\": 1, \"kind\": \"kexstats check rec", "not a JSON object"},
    {"{\"format\": 1, \"kind\": \"kexstats check record\"}", "of this version"},
    {"{\"format\": 3, \"kind\": \"kexstats check record\"}", "of this version"},
    {"{\"format\": 2, \"kind\": \"kexstats process record\"}", "of this version"},
    {"{\"format\": 2, \"kind\": \"kexstats check record\", \"test\": 5}", "is not a kexstats check record: "},
  };
  for (const auto& c : cases)
  {
    workflow::CheckRecord record;
    // The name only labels the outcome: the text comes from memory and no r.json exists.
    const workflow::Outcome parsed = workflow::Parse("r.json", c.text, record);
    EXPECT_EQ(parsed.kind, OutcomeKind::NotStatsFile) << c.text;
    EXPECT_NE(parsed.cause.find(c.cause), std::string::npos) << c.text << ": " << parsed.cause;
  }
  ScratchDir dir;
  // One damaged record must not fail the reading of the whole run: the call still succeeds and
  // lists the file's path as unreadable.
  dir.Write(".kexstats/checks/bad.stats.json", "{");
  workflow::RunRecords all;
  ASSERT_TRUE(workflow::ReadRunRecords(dir.Path(), all).Ok());
  EXPECT_TRUE(all.checks.empty());
  EXPECT_EQ(all.unreadable, std::vector<std::string>{dir.File(".kexstats/checks/bad.stats.json")});
}

TEST(RunRecords, ManyProcessesWritingOneRecordLeaveItWhole)
{
  ScratchDir dir;
  std::vector<pid_t> writers;
  for (int process = 0; process < 8; ++process)
  {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
      // The file field stays the same in all eight children, so they contend for one record, while
      // the test name makes their contents differ.
      workflow::CheckRecord record = FullRecord();
      record.test = "Writer" + std::to_string(process);
      // The children leave through _exit, which skips the destructors and exit handlers copied
      // from the parent, ScratchDir's among them. The exit status is how a failed write reaches
      // the parent.
      for (int round = 0; round < 50; ++round)
        if (!workflow::WriteCheckRecord(dir.Path(), record).Ok()) ::_exit(1);
      ::_exit(0);
    }
    writers.push_back(child);
  }
  for (int round = 0; round < 200; ++round)
  {
    workflow::CheckRecord read;
    const workflow::Outcome outcome = workflow::ReadCheckRecord(dir.Path(), FullRecord().file, read);
    // Missing is allowed because the parent may read before the first write is done; a
    // half-written record would give another kind and fail.
    EXPECT_TRUE(outcome.Ok() || outcome.kind == OutcomeKind::Missing) << outcome.cause;
  }
  for (const pid_t writer : writers)
  {
    int status = 0;
    // Waiting for every writer first means that the final reading sees a directory at rest.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  workflow::RunRecords all;
  ASSERT_TRUE(workflow::ReadRunRecords(dir.Path(), all).Ok());
  // The 8 * 50 = 400 writes went to one file name, so they count as one record.
  EXPECT_EQ(all.checks.size(), 1u);
  EXPECT_TRUE(all.unreadable.empty());
}

// With the start at 20, the process of time 10 is dropped and that of 30 is kept. The start is
// written last, so p-30 survives by its time and not by the order of writing.
TEST(RunRecords, ARunsStartForgetsTheProcessesOfEarlierRuns)
{
  ScratchDir dir;
  for (std::int64_t started : {10, 30})
    ASSERT_TRUE(workflow::WriteProgramRecord(dir.Path(), {"p-" + std::to_string(started), "p", started, {}, "", {}, ""}).Ok());
  ASSERT_TRUE(workflow::WriteRunStart(dir.Path(), workflow::RunStart{20, {}}).Ok());
  workflow::RunRecords all;
  ASSERT_TRUE(workflow::ReadRunRecords(dir.Path(), all).Ok());
  ASSERT_EQ(all.programs.size(), 1u);
  EXPECT_EQ(all.programs.front().id, "p-30");
}

TEST(RunRecords, TheContentHashIsFixed)
{
  // FNV-1a's published values: the same on every machine, so shards can be compared.
  EXPECT_EQ(workflow::ContentHash(""), 14695981039346656037ULL);
  // A single byte goes through the xor and the multiplication, which the empty input never
  // reaches; doing these two in the other order would give another value.
  EXPECT_EQ(workflow::ContentHash("a"), 0xAF63DC4C8601EC8CULL);
}
} // namespace
