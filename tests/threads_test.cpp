// Parallel test runners: many threads using the library at once, each with its own trees and
// files, in fresh processes whose settings are first used by all the threads together.
#include "KEXStatsTreeUtilities.h"
#include "child_process.h"
#include "getenv_counter.h"
#include "instrumented_run.h"
#include "scratch_dir.h"
#include "report_lines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kThreads = 16;

// Fresh processes for the first use of the settings. ThreadSanitizer sees a race in any one of
// them, and valgrind runs one thread at a time; otherwise only repetition meets the unlucky
// interleavings.
int FirstUseRounds()
{
#ifdef KEXSTATS_BUILT_WITH_TSAN
  return 20;
#else
  return KEXSTATS_RUNNING_ON_VALGRIND() ? 5 : 200;
#endif
}

// Runs iBody(index) on iCount threads, each starting it only once all of them are running,
// so that their first steps meet.
void RunTogether(int iCount, const std::function<void(int)>& iBody)
{
  std::atomic<int> waiting(iCount);
  std::vector<std::thread> threads;
  for (int index = 0; index < iCount; ++index)
  {
    threads.emplace_back(
        [&, index]
        {
          waiting.fetch_sub(1);
          while (waiting.load() > 0) std::this_thread::yield();
          iBody(index);
        });
  }
  for (std::thread& thread : threads) thread.join();
}

std::string Text(const KEXUnicodeString& iText) { return iText.ConvertToChar(); }

std::string StatsFileName(int iThread) { return "thread" + std::to_string(iThread) + ".stats"; }

struct FirstUse
{
  std::string baselinePath;
  std::string outputPath;
  unsigned char exitOnFirstError = 0;
  int exitOnFirstErrorNumber = 0;
};

// Both path functions and the switch, as a test runner's thread meets them first.
FirstUse UseEverySetting(int iThread)
{
  FirstUse use;
  const KEXUnicodeString name(StatsFileName(iThread).c_str());
  KEXUnicodeString path;
  if (KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName(name, path)) use.baselinePath = Text(path);
  if (KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName(name, path)) use.outputPath = Text(path);
  use.exitOnFirstError = KEXStatsTreeEnvOptions::_ExitOnFirstError.On();
  use.exitOnFirstErrorNumber = KEXStatsTreeEnvOptions::_ExitOnFirstError.GetIntegerValue();
  return use;
}

TEST(SettingsFirstUseTest, ThreadsMeetingAtFirstUseAllGetTheRightPathsAndSwitch)
{
  for (int round = 0; round < FirstUseRounds(); ++round)
  {
    RunInChildProcess(
        [round]
        {
          SCOPED_TRACE("round " + std::to_string(round));
          // The first input directory is empty, so the baseline paths need the second one too.
          SetOrUnsetEnv("KEXStatsTree_InputPath", "");
          SetOrUnsetEnv("ZUL_PQS_IN", "/runner/in");
          SetOrUnsetEnv("ZUL_PQS_OUT", "/runner/out");
          SetOrUnsetEnv("KEXStatsTree_ExitOnFirstError", "-3");
          std::vector<FirstUse> uses(kThreads);
          RunTogether(kThreads, [&](int iThread) { uses[iThread] = UseEverySetting(iThread); });
          for (int thread = 0; thread < kThreads; ++thread)
          {
            SCOPED_TRACE("thread " + std::to_string(thread));
            EXPECT_EQ("/runner/in/" + StatsFileName(thread), uses[thread].baselinePath);
            EXPECT_EQ("/runner/out/" + StatsFileName(thread), uses[thread].outputPath);
            EXPECT_EQ(1, uses[thread].exitOnFirstError);
            EXPECT_EQ(-3, uses[thread].exitOnFirstErrorNumber);
          }
          for (const char* variable : {"KEXStatsTree_InputPath", "ZUL_PQS_IN", "ZUL_PQS_OUT", "KEXStatsTree_ExitOnFirstError"})
            EXPECT_EQ(1, GetenvCallCount(variable)) << variable;
        });
    if (::testing::Test::HasFailure()) break;
  }
}

constexpr int kRunnerIterations = 40;

// What one iteration of a runner thread prints: a type mismatch and a child-count mismatch of
// its comparisons, the lines of a broken file, and the missing file of its own.
const char* const kMismatchLines[] = {
    "Data Type mismatch: PickedObject [Curr] Vs s [Baseline]",
    "Mismatch in number of children (2 [Curr] != 3 [Baseline]) of data type [__RootOfDataTree__]",
    "d read faced some file read error",
    "d read failed",
    "s read failed",
};
// Stops inside the content field of a d item below an s item.
const char kBrokenFile[] = "R|\ns|a|\n\td|";

std::string MissingFile(const ScratchDir& iScratch, int iThread)
{
  return iScratch.File("missing" + std::to_string(iThread) + ".stats");
}

KEXStatsTreeDataTree* BuildTree(int iThread, int iIteration)
{
  auto* tree = new KEXStatsTreeDataTree;
  tree->AddChild(KEXStatsTreeDataItem_s::New(KEXString(StatsFileName(iThread).c_str())));
  tree->AddChild(KEXStatsTreeDataItem_d::New(iThread + iIteration / 8.0));
  KEXStatsTreeDataItem_PickedObject* face = KEXStatsTreeDataItem_PickedObject::New(KEXString("Face.3"));
  face->AddChild(KEXStatsTreeDataItem_s::New(KEXString("below")));
  tree->AddChild(face);
  return tree;
}

// One thread of a test runner: builds, writes, reads back, compares and deletes its own trees,
// and reads broken and missing files of its own. Returns whether every result was the right one.
bool RunnerThread(const ScratchDir& iScratch, int iThread)
{
  bool right = true;
  const std::string broken = iScratch.File("broken" + std::to_string(iThread) + ".stats");
  WriteBytes(broken, kBrokenFile);
  for (int iteration = 0; iteration < kRunnerIterations; ++iteration)
  {
    const FirstUse use = UseEverySetting(iThread);
    right &= use.outputPath == iScratch.File(StatsFileName(iThread)) && use.baselinePath == use.outputPath;
    KEXStatsTreeDataTree* current = BuildTree(iThread, iteration);
    right &= current->WriteToFile(KEXUnicodeString(use.outputPath.c_str())) == 1;
    KEXStatsTreeDataTree* baseline = KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(use.baselinePath.c_str()));
    right &= baseline != nullptr;
    if (!baseline) break;
    KEXStatsTreeDataItem& currentRoot = *current;
    right &= currentRoot.IsSameAs(*baseline) == 1;

    KEXStatsTreeDataTree otherTypes;
    otherTypes.AddChild(KEXStatsTreeDataItem_PickedObject::New(KEXString(StatsFileName(iThread).c_str())));
    otherTypes.AddChild(KEXStatsTreeDataItem_d::New(iThread + iteration / 8.0));
    otherTypes.AddChild(KEXStatsTreeDataItem_PickedObject::New(KEXString("Face.3")));
    KEXStatsTreeDataItem& otherTypesRoot = otherTypes;
    right &= otherTypesRoot.IsSameAs(*baseline) == 0;
    KEXStatsTreeDataTree fewer;
    fewer.AddChild(KEXStatsTreeDataItem_s::New(KEXString("a")));
    fewer.AddChild(KEXStatsTreeDataItem_s::New(KEXString("b")));
    KEXStatsTreeDataItem& fewerRoot = fewer;
    right &= fewerRoot.IsSameAs(*baseline) == 0;

    right &= KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(broken.c_str())) == nullptr;
    right &= KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(MissingFile(iScratch, iThread).c_str())) == nullptr;
    delete baseline;
    delete current;
  }
  return right;
}

// Runs iBody with the process's standard output going to iPath, as a test runner's output goes
// to a pipe or a log file, and puts standard output back afterwards.
void WithStandardOutputIn(const std::string& iPath, const std::function<void()>& iBody)
{
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(iPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_TRUE(saved >= 0 && file >= 0) << "cannot redirect standard output to " << iPath;
  ASSERT_EQ(STDOUT_FILENO, ::dup2(file, STDOUT_FILENO));
  ::close(file);
  iBody();
  // std::cout's own buffer, when it is out of step with C stdio, then C stdio's.
  std::cout.flush();
  std::fflush(stdout);
  ASSERT_EQ(STDOUT_FILENO, ::dup2(saved, STDOUT_FILENO));
  ::close(saved);
}

// How often each line, line feed included, occurs in the text; a last line without a line feed
// counts as it is.
std::map<std::string, int> CountLines(const std::string& iText)
{
  std::map<std::string, int> counts;
  for (std::size_t start = 0; start < iText.size();)
  {
    const std::size_t end = std::min(iText.find('\n', start), iText.size() - 1);
    ++counts[iText.substr(start, end + 1 - start)];
    start = end + 1;
  }
  return counts;
}

// With std::cout in step with C stdio (the default) and out of step with it, as a program that
// calls std::ios_base::sync_with_stdio(false) for speed has it: std::cout's own buffer is then
// not safe for threads, and the library's lock keeps each of its lines whole.
TEST(ParallelRunnerTest, ThreadsWithTheirOwnTreesAndFilesGetTheirResultsAndWholeReportLines)
{
  for (const bool unsynced : {false, true})
  {
    SCOPED_TRACE(unsynced ? "std::cout out of step with C stdio" : "std::cout in step with C stdio");
    ScratchDir scratch;
    const std::string output = scratch.File("stdout.txt");
    RunInChildProcess(
        [&]
        {
          if (unsynced) std::ios_base::sync_with_stdio(false);
          SetOrUnsetEnv("ZUL_PQS_OUT", scratch.Path().c_str());
          SetOrUnsetEnv("KEXStatsTree_InputPath", scratch.Path().c_str());
          SetOrUnsetEnv("KEXStatsTree_ExitOnFirstError", nullptr);
          std::vector<char> right(kThreads, 0);
          WithStandardOutputIn(output, [&]
                               { RunTogether(kThreads, [&](int iThread) { right[iThread] = RunnerThread(scratch, iThread); }); });
          for (int thread = 0; thread < kThreads; ++thread) EXPECT_TRUE(right[thread]) << "thread " << thread;
        });

    std::map<std::string, int> expected;
    for (const char* text : kMismatchLines) expected[ReportLines({text})] = kThreads * kRunnerIterations;
    for (int thread = 0; thread < kThreads; ++thread)
      expected[ReportLines({CouldNotOpenText(MissingFile(scratch, thread))})] = kRunnerIterations;
    EXPECT_EQ(expected, CountLines(ReadBytes(output)));
  }
}
} // namespace

// A program may fork while one of its threads is making the first use of a setting; the child
// must still be able to use settings of its own, so no lock of the settings may reach it held.
TEST(SettingsFirstUseTest, AChildForkedDuringAFirstUseCanUseSettings)
{
#if defined(KEXSTATS_BUILT_WITH_ASAN)
  GTEST_SKIP() << "a child forked from a threaded program can deadlock in AddressSanitizer's own allocator";
#elif defined(KEXSTATS_BUILT_WITH_TSAN)
  GTEST_SKIP() << "ThreadSanitizer counts the parent's threads as leaked in the forked child";
#endif
  CloseGetenvGate("KEXSTATS_TEST_SLOW_LOOKUP");
  std::thread firstUse([] {
    KEXStatsTreeEnvVarString slow("KEXSTATS_TEST_SLOW_LOOKUP");
    slow.GetStringValue();
  });
  while (!GetenvGateEntered()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The gate opens a little later, so that a fork that does not wait for the first use
  // happens while it is under way.
  std::thread releaser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ReleaseGetenvGate();
  });
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0)
  {
    ::alarm(10);
    KEXStatsTreeEnvVarString other("KEXSTATS_TEST_OTHER_SETTING");
    other.GetStringValue();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  releaser.join();
  firstUse.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child did not finish its own first use (wait status " << status << ")";
}
