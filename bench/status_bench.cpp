// Benchmark of "kexstats status" on a whole run: many pairs of stats files, checked with -j 1
// and -j 8, beside the time that reading the same files byte by byte takes (cat to /dev/null)
// in the same run, and the peak memory of each; the size of the run's HTML report; then runs
// whose results are big (two pairs of files with 20 differing 1 MiB strings, pairs of 20 MB
// and 80 MB files of differing 1 MB strings; --largest-mb leaves out larger ones) at -j 1,
// -j 2 and -j 15 side by side, which a worker's wire that is not linear in a record's size
// shows.
// Then the run records: the same run with a check's record beside every file against without,
// at the full and a tenth of the pairs (what a record adds per file), and the run split into 8
// shard folders gathered by one status against the same files in one folder.
// A program, not a test: it prints its figures.
//
//   kexstats_status_bench [--pairs N] [--items M] [--dir DIR] [--kexstats PATH] [--largest-mb N] [--rounds R]
//
// Defaults: 10,000 pairs of 1,000-item files in a fresh directory under $TMPDIR (removed at the
// end), and the kexstats built with it, 5 interleaved rounds (min and median). One pair in ten
// differs by one number. --pairs 0 measures the big results only.
#include "KEXStatsTreeDataItem_PickedObject.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeDataTree.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXUnicodeString.h"
#include "scratch_dir.h"
#include "workload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
struct Settings
{
  long pairs = 10000;
  int items = 1000;
  std::string directory;
  std::string kexstats = KEXSTATS_TOOL_PATH;
  long largestMegabytes = 80; // the largest file of the big results
  int rounds = 5;
};

Settings ParseSettings(int argc, char** argv)
{
  Settings settings;
  BenchReadOptions(argc, argv, [&](const std::string& name, const std::string& value) {
    if (name == "--pairs") settings.pairs = std::stol(value);
    else if (name == "--items") settings.items = std::stoi(value);
    else if (name == "--dir") settings.directory = value;
    else if (name == "--kexstats") settings.kexstats = value;
    else if (name == "--largest-mb") settings.largestMegabytes = std::stol(value);
    else if (name == "--rounds") settings.rounds = std::max(1, std::stoi(value));
    else return false;
    return true;
  });
  return settings;
}

// A root whose first child is a d item of iFirstValue, then groups of 100 children (d, s and
// PickedObject in turn, with the texts and values of workload W) under s items: about iItems
// items in all.
std::string TreeBytes(int iItems, const std::string& iScratch, double iFirstValue)
{
  KEXStatsTreeDataTree root;
  root.AddChild(KEXStatsTreeDataItem_d::New(iFirstValue));
  const int groups = (iItems - 1) / 101;
  for (int group = 0; group < groups; ++group)
  {
    KEXStatsTreeDataItem* const parent = KEXStatsTreeDataItem_s::New(BenchGroupText(group).c_str());
    for (int child = 0; child < 100; ++child)
    {
      if (child % 3 == 0) parent->AddChild(KEXStatsTreeDataItem_d::New(BenchDoubleValue(group, child)));
      else if (child % 3 == 1) parent->AddChild(KEXStatsTreeDataItem_s::New(BenchLabelText(child).c_str()));
      else parent->AddChild(KEXStatsTreeDataItem_PickedObject::New(BenchFaceText(child).c_str()));
    }
    root.AddChild(parent);
  }
  if (!root.WriteToFile(KEXUnicodeString(iScratch.c_str()))) throw std::runtime_error("cannot write " + iScratch);
  return ReadBytes(iScratch);
}

// Writes iPairs pairs into out/ and in/ of iDirectory; every tenth current file differs.
void WriteRun(const std::string& iDirectory, long iPairs, const std::string& iSame, const std::string& iChanged)
{
  std::filesystem::create_directories(iDirectory + "/out");
  std::filesystem::create_directories(iDirectory + "/in");
  for (long pair = 0; pair < iPairs; ++pair)
  {
    const std::string name = "check-" + std::to_string(pair) + ".stats";
    WriteBytes(iDirectory + "/in/" + name, iSame);
    WriteBytes(iDirectory + "/out/" + name, pair % 10 == 3 ? iChanged : iSame);
  }
}

using Measure = BenchChildMeasure;

// Runs iArguments with standard output to /dev/null.
Measure Run(const std::vector<std::string>& iArguments)
{
  std::vector<char*> argv;
  for (const std::string& argument : iArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return BenchMeasureChild([&] {
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::execvp(argv[0], argv.data());
  });
}

Measure Status(const Settings& iSettings, const std::string& iDirectory, const char* iJobs)
{
  return Run({iSettings.kexstats, "status", "-j", iJobs, "--output-dir", iDirectory + "/out", "--baseline-dir", iDirectory + "/in"});
}

// A root with iCount s items of iBytes bytes each, all of them iFill, the last byte iLast.
std::string BigStrings(int iCount, std::size_t iBytes, char iFill, char iLast, const std::string& iScratch)
{
  KEXStatsTreeDataTree root;
  std::string text(iBytes, iFill);
  text.back() = iLast;
  for (int item = 0; item < iCount; ++item) root.AddChild(KEXStatsTreeDataItem_s::New(text.c_str()));
  if (!root.WriteToFile(KEXUnicodeString(iScratch.c_str()))) throw std::runtime_error("cannot write " + iScratch);
  return ReadBytes(iScratch);
}

// Runs with big results, each at -j 1, 2 and 15: every differing string is on the wire twice.
void MeasureBigResults(const Settings& iSettings, const std::string& iDirectory)
{
  struct Workload
  {
    const char* what;
    int pairs;
    int strings;
    std::size_t bytes;
  };
  const Workload workloads[] = {{"2 pairs, 20 x 1 MiB strings", 2, 20, std::size_t(1) << 20},
                                {"1 pair of 20 MB (20 x 1 MB)", 1, 20, 1000000},
                                {"1 pair of 80 MB (80 x 1 MB)", 1, 80, 1000000}};
  std::printf("\nbig results (each differing string travels whole from the checking process; each run also holds\n"
              "one small matching pair)\n");
  std::printf("%-28s %10s %10s %10s %12s %12s\n", "workload", "-j 1", "-j 2", "-j 15", "-j 2 / -j 1", "-j 15 / -j 1");
  for (const Workload& workload : workloads)
  {
    if (static_cast<long>(workload.strings * workload.bytes / 1000000) > iSettings.largestMegabytes) continue;
    const std::string run = iDirectory + "/big-" + std::to_string(&workload - workloads);
    std::filesystem::create_directories(run + "/out");
    std::filesystem::create_directories(run + "/in");
    // A small matching pair beside the big ones, so that -j 2 and more check in processes of
    // their own even for one big pair, as in a real run.
    const std::string small = BigStrings(1, 1, 'a', 'a', run + "/template.stats");
    WriteBytes(run + "/out/small.stats", small);
    WriteBytes(run + "/in/small.stats", small);
    const std::string current = BigStrings(workload.strings, workload.bytes, 'a', 'b', run + "/template.stats");
    const std::string baseline = BigStrings(workload.strings, workload.bytes, 'a', 'c', run + "/template.stats");
    std::filesystem::remove(run + "/template.stats");
    for (int pair = 0; pair < workload.pairs; ++pair)
    {
      WriteBytes(run + "/out/big-" + std::to_string(pair) + ".stats", current);
      WriteBytes(run + "/in/big-" + std::to_string(pair) + ".stats", baseline);
    }
    double seconds[3];
    long peak[3];
    const char* const jobs[3] = {"1", "2", "15"};
    for (int at = 0; at < 3; ++at)
    {
      const Measure measure = Status(iSettings, run, jobs[at]);
      seconds[at] = measure.seconds;
      peak[at] = measure.peakKilobytes;
    }
    std::printf("%-28s %8.3f s %8.3f s %8.3f s %11.2fx %11.2fx\n", workload.what, seconds[0], seconds[1], seconds[2],
                seconds[1] / seconds[0], seconds[2] / seconds[0]);
    std::printf("%-28s %7.1f MB %7.1f MB %7.1f MB   (peak RSS of the main process and the checks it waited for)\n", "",
                peak[0] / 1024.0, peak[1] / 1024.0, peak[2] / 1024.0);
  }
}

namespace workflow = kexstats::workflow;

// Writes the records a suite of iPairs checks leaves in iOutputs (the pairs dealt to them in
// turn, each folder one process that ran its share, or with iProcessPerCheck one process per
// check, as CTest runs a suite): every check record true to its bytes.
void WriteRecords(const std::vector<std::string>& iOutputs, long iPairs, const std::string& iSame, const std::string& iChanged,
                  bool iProcessPerCheck = false)
{
  std::vector<std::string> tests;
  for (long pair = 0; pair < iPairs; ++pair) tests.push_back("Bench.Check" + std::to_string(pair));
  std::sort(tests.begin(), tests.end());
  for (std::size_t shard = 0; shard < iOutputs.size(); ++shard)
  {
    workflow::ProgramRecord process{"bench-" + std::to_string(shard), "bench", workflow::TimeNow(), tests, "", {}, ""};
    for (long pair = static_cast<long>(shard); pair < iPairs; pair += static_cast<long>(iOutputs.size()))
    {
      const bool differs = pair % 10 == 3;
      workflow::CheckRecord record;
      record.test = "Bench.Check" + std::to_string(pair);
      record.file = "check-" + std::to_string(pair) + ".stats";
      record.verdict = differs ? "differ" : "match";
      record.passed = !differs;
      record.process = process.id;
      record.time = workflow::TimeNow();
      const std::string& current = differs ? iChanged : iSame;
      record.currentSize = current.size();
      record.currentHash = workflow::ContentHash(current);
      record.baselinePresent = true;
      record.baselineSize = iSame.size();
      record.baselineHash = workflow::ContentHash(iSame);
      if (iProcessPerCheck)
      {
        record.process = process.id = "bench-" + std::to_string(pair);
        process.selected = {record.test};
        if (!workflow::WriteProgramRecord(iOutputs[shard], process).Ok()) throw std::runtime_error("cannot write a record");
      }
      else
        process.selected.push_back(record.test);
      if (!workflow::WriteCheckRecord(iOutputs[shard], record).Ok()) throw std::runtime_error("cannot write a record");
    }
    if (iProcessPerCheck) continue;
    std::sort(process.selected.begin(), process.selected.end());
    if (!workflow::WriteProgramRecord(iOutputs[shard], process).Ok()) throw std::runtime_error("cannot write a record");
  }
}

// Writes the current files of iPairs pairs dealt in turn to iOutputs, their baselines in iBaselines.
void WriteShards(const std::vector<std::string>& iOutputs, const std::string& iBaselines, long iPairs, const std::string& iSame,
                 const std::string& iChanged)
{
  for (const std::string& output : iOutputs) std::filesystem::create_directories(output);
  std::filesystem::create_directories(iBaselines);
  for (long pair = 0; pair < iPairs; ++pair)
  {
    const std::string name = "check-" + std::to_string(pair) + ".stats";
    WriteBytes(iBaselines + "/" + name, iSame);
    WriteBytes(iOutputs[static_cast<std::size_t>(pair) % iOutputs.size()] + "/" + name, pair % 10 == 3 ? iChanged : iSame);
  }
}

Measure StatusOf(const Settings& iSettings, const std::vector<std::string>& iOutputs, const std::string& iBaselines,
                 const char* iJobs)
{
  std::vector<std::string> arguments = {iSettings.kexstats, "status", "-j", iJobs, "--baseline-dir", iBaselines};
  for (const std::string& output : iOutputs) arguments.insert(arguments.end(), {"--output-dir", output});
  return Run(arguments);
}

// What a check's record adds to status per file, side by side at iPairs and a tenth of them;
// and a run gathered from 8 shard folders against the same files in one.
void MeasureRecords(const Settings& iSettings, const std::string& iDirectory, const std::string& iSame, const std::string& iChanged)
{
  std::printf("\nrun records (-j 1; every figure the lowest of 3 runs; processor time is less moved by other work)\n");
  std::printf("%-8s %12s %12s %14s %12s %12s %14s %16s\n", "pairs", "no records", "records", "added a file", "cpu: none",
              "cpu: records", "added a file", "process a check");
  for (const long pairs : {iSettings.pairs / 10, iSettings.pairs})
  {
    const std::string plain = iDirectory + "/plain-" + std::to_string(pairs), recorded = iDirectory + "/recorded-" + std::to_string(pairs);
    WriteShards({plain + "/out"}, plain + "/in", pairs, iSame, iChanged);
    WriteShards({recorded + "/out"}, recorded + "/in", pairs, iSame, iChanged);
    WriteRecords({recorded + "/out"}, pairs, iSame, iChanged);
    const std::string perCheck = iDirectory + "/per-check-" + std::to_string(pairs);
    WriteShards({perCheck + "/out"}, perCheck + "/in", pairs, iSame, iChanged);
    WriteRecords({perCheck + "/out"}, pairs, iSame, iChanged, true);
    double without = 1e30, with = 1e30, cpuWithout = 1e30, cpuWith = 1e30, processes = 1e30;
    for (int round = 0; round < 3; ++round)
    {
      const Measure plainRun = StatusOf(iSettings, {plain + "/out"}, plain + "/in", "1");
      const Measure recordedRun = StatusOf(iSettings, {recorded + "/out"}, recorded + "/in", "1");
      without = std::min(without, plainRun.seconds);
      with = std::min(with, recordedRun.seconds);
      cpuWithout = std::min(cpuWithout, plainRun.cpuSeconds);
      cpuWith = std::min(cpuWith, recordedRun.cpuSeconds);
      processes = std::min(processes, StatusOf(iSettings, {perCheck + "/out"}, perCheck + "/in", "1").seconds);
    }
    const double perFile = 1e6 / static_cast<double>(pairs);
    std::printf("%-8ld %10.3f s %10.3f s %11.1f us %10.3f s %10.3f s %11.1f us %14.3f s\n", pairs, without, with,
                (with - without) * perFile, cpuWithout, cpuWith, (cpuWith - cpuWithout) * perFile, processes);
  }

  const std::string gathered = iDirectory + "/gathered";
  std::vector<std::string> shards;
  for (int shard = 0; shard < 8; ++shard) shards.push_back(gathered + "/shard-" + std::to_string(shard));
  WriteShards(shards, gathered + "/in", iSettings.pairs, iSame, iChanged);
  WriteRecords(shards, iSettings.pairs, iSame, iChanged);
  const std::string single = iDirectory + "/recorded-" + std::to_string(iSettings.pairs);
  std::printf("\n%ld files with records, -j 8: 8 shard folders gathered against one folder\n", iSettings.pairs);
  for (int round = 0; round < 2; ++round)
  {
    const Measure one = StatusOf(iSettings, {single + "/out"}, single + "/in", "8");
    const Measure eight = StatusOf(iSettings, shards, gathered + "/in", "8");
    std::printf("one folder %8.3f s  peak RSS %6.1f MB  exit %d | 8 shards %8.3f s  peak RSS %6.1f MB  exit %d | %.2fx\n",
                one.seconds, one.peakKilobytes / 1024.0, one.exitStatus, eight.seconds, eight.peakKilobytes / 1024.0,
                eight.exitStatus, eight.seconds / one.seconds);
  }
}

// The measures of one command over the rounds.
struct Series
{
  std::vector<Measure> measures;

  void Add(const Measure& iMeasure) { measures.push_back(iMeasure); }
  double Min() const
  {
    double least = measures.front().seconds;
    for (const Measure& measure : measures) least = std::min(least, measure.seconds);
    return least;
  }
  double Median() const
  {
    std::vector<double> seconds;
    for (const Measure& measure : measures) seconds.push_back(measure.seconds);
    return BenchMedian(seconds);
  }
};

void Print(const char* iWhat, const Series& iSeries, const Series& iFloor)
{
  long peak = 0;
  for (const Measure& measure : iSeries.measures) peak = std::max(peak, measure.peakKilobytes);
  std::printf("%-28s %7.3f / %7.3f s  %5.2fx / %5.2fx the byte floor  peak RSS %7.1f MB  exit %d\n", iWhat, iSeries.Min(),
              iSeries.Median(), iSeries.Min() / iFloor.Min(), iSeries.Median() / iFloor.Median(), peak / 1024.0,
              iSeries.measures.back().exitStatus);
}
} // namespace

int main(int argc, char** argv)
{
  const Settings settings = ParseSettings(argc, argv);
  const std::unique_ptr<ScratchDir> own = settings.directory.empty() ? std::make_unique<ScratchDir>() : nullptr;
  const std::string directory = own ? own->Path() : settings.directory;
  if (settings.pairs == 0)
  {
    MeasureBigResults(settings, directory);
    return 0;
  }
  const std::string same = TreeBytes(settings.items, directory + "/template.stats", 0.5);
  const std::string changed = TreeBytes(settings.items, directory + "/template.stats", 1.5);
  std::filesystem::remove(directory + "/template.stats");
  WriteRun(directory, settings.pairs, same, changed);
  std::printf("%ld pairs of %d-item files (%zu bytes each), %ld of them differing, in %s; %u cores\n", settings.pairs,
              settings.items, same.size(), settings.pairs / 10 + (settings.pairs % 10 > 3), directory.c_str(),
              std::thread::hardware_concurrency());

  const std::vector<std::string> cat = {"sh", "-c", "find '" + directory + "' -type f -exec cat {} + > /dev/null"};
  Run(cat); // warms the page cache, so every figure reads from memory
  // Interleaved rounds, each of fresh processes, so that a change of the machine's load meets
  // all three alike.
  Series floor, one, eight;
  for (int round = 0; round < settings.rounds; ++round)
  {
    floor.Add(Run(cat));
    one.Add(Status(settings, directory, "1"));
    eight.Add(Status(settings, directory, "8"));
  }
  std::printf("%d interleaved rounds, min / median:\n", settings.rounds);
  Print("cat of every file", floor, floor);
  Print("kexstats status -j 1", one, floor);
  Print("kexstats status -j 8", eight, floor);
  std::printf("-j 8 is %.2fx / %.2fx faster than -j 1\n", one.Min() / eight.Min(), one.Median() / eight.Median());

  // The HTML report of the same run: its time and the page's size.
  const std::string page = directory + "/report.html";
  const Measure report = Run({settings.kexstats, "report", "--html", page, "-j", "8", "--output-dir", directory + "/out",
                              "--baseline-dir", directory + "/in"});
  std::printf("%-28s %7.3f s  page %.1f MB (%ld bytes)  peak RSS %7.1f MB  exit %d\n", "kexstats report --html -j 8",
              report.seconds, std::filesystem::file_size(page) / 1e6, static_cast<long>(std::filesystem::file_size(page)),
              report.peakKilobytes / 1024.0, report.exitStatus);
  std::filesystem::remove(page);

  // Memory bounded by the largest pair, not by the run: the same with a tenth of the pairs.
  const std::string small = directory + "/tenth";
  WriteRun(small, settings.pairs / 10, same, changed);
  Series tenth;
  tenth.Add(Status(settings, small, "1"));
  Print("kexstats status -j 1, 1/10", tenth, floor);
  MeasureRecords(settings, directory, same, changed);
  MeasureBigResults(settings, directory);
  return 0;
}
