// Benchmark of the testing companion's small check beside the library's own work: a test's
// CheckAgainstBaseline of a tree of a few items whose output is unchanged since the last run,
// against the library reading the same baseline and comparing it with the same tree
// (ReadFromFile, IsSameAs), in interleaved rounds, on the directory given. A program, not a
// test: it prints its figures.
//
//   kexstats_check_bench [--items N] [--dir DIR] [--rounds R] [--checks C]
//
// Defaults: 100 items, 5 rounds of 2,000 checks each, in a fresh directory under $TMPDIR
// (removed at the end). Give --dir a directory on the machine's ordinary file system: on a
// tmpfs the file system costs little, and the figure says nothing about a real suite.
#include "KEXStatsTreeBaselineCheck.h"
#include "KEXStatsTreeDataItem_d.h"
#include "KEXStatsTreeDataItem_s.h"
#include "KEXStatsTreeDataTree.h"
#include "KEXUnicodeString.h"
#include "scratch_dir.h"
#include "workload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct Settings
{
  int items = 100;
  std::string directory;
  int rounds = 5;
  int checks = 2000;
};

Settings ParseSettings(int argc, char** argv)
{
  Settings settings;
  BenchReadOptions(argc, argv, [&](const std::string& name, const std::string& value) {
    if (name == "--items") settings.items = std::max(2, std::stoi(value));
    else if (name == "--dir") settings.directory = value;
    else if (name == "--rounds") settings.rounds = std::max(1, std::stoi(value));
    else if (name == "--checks") settings.checks = std::max(1, std::stoi(value));
    else return false;
    return true;
  });
  return settings;
}

// What a test records: a label (an s item) before each value (a d item).
std::unique_ptr<KEXStatsTreeDataTree> TestTree(int iItems)
{
  std::unique_ptr<KEXStatsTreeDataTree> root(new KEXStatsTreeDataTree);
  for (int item = 0; item + 1 < iItems; item += 2)
  {
    root->AddChild(KEXStatsTreeDataItem_s::New(("measurement " + std::to_string(item / 2) + " [mm]").c_str()));
    root->AddChild(KEXStatsTreeDataItem_d::New(item * 1.25 + 0.1));
  }
  return root;
}

// Seconds per call of iStep over iCount calls.
template <typename Step>
double PerCall(int iCount, Step iStep)
{
  const auto start = std::chrono::steady_clock::now();
  for (int call = 0; call < iCount; ++call) iStep();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / iCount;
}
} // namespace

int main(int argc, char** argv)
{
  const Settings settings = ParseSettings(argc, argv);
  const std::unique_ptr<ScratchDir> own = settings.directory.empty() ? std::make_unique<ScratchDir>() : nullptr;
  const std::string directory = own ? own->Path() : settings.directory;
  std::filesystem::create_directories(directory + "/out");
  std::filesystem::create_directories(directory + "/in");
  const std::unique_ptr<KEXStatsTreeDataTree> tree = TestTree(settings.items);
  const std::string baseline = directory + "/in/check.stats";
  if (!tree->WriteToFile(KEXUnicodeString(baseline.c_str()))) throw std::runtime_error("cannot write " + baseline);
  kexstats::BaselineCheckOptions options;
  options.outputDirectory = directory + "/out";
  options.baselineDirectory = directory + "/in";
  // The first check writes the current file; every later one finds it unchanged.
  if (!kexstats::CheckAgainstBaseline(*tree, "check.stats", options).passed) throw std::runtime_error("the check fails");

  std::vector<double> check, library;
  for (int round = 0; round < settings.rounds; ++round)
  {
    check.push_back(PerCall(settings.checks, [&] {
      if (!kexstats::CheckAgainstBaseline(*tree, "check.stats", options).passed) throw std::runtime_error("the check fails");
    }));
    library.push_back(PerCall(settings.checks, [&] {
      std::unique_ptr<KEXStatsTreeDataTree> read(KEXStatsTreeDataTree::ReadFromFile(KEXUnicodeString(baseline.c_str())));
      if (!read || !tree->IsSameAs(*read)) throw std::runtime_error("the library's check fails");
    }));
  }
  const double least = *std::min_element(library.begin(), library.end());
  std::printf("%d-item tree, %d interleaved rounds of %d checks in %s, min / median:\n", settings.items, settings.rounds,
              settings.checks, directory.c_str());
  std::printf("%-44s %7.1f / %7.1f us\n", "the library's read and compare", least * 1e6, BenchMedian(library) * 1e6);
  std::printf("%-44s %7.1f / %7.1f us  %5.2fx / %5.2fx the library's\n", "CheckAgainstBaseline, output unchanged",
              *std::min_element(check.begin(), check.end()) * 1e6, BenchMedian(check) * 1e6,
              *std::min_element(check.begin(), check.end()) / least, BenchMedian(check) / BenchMedian(library));
  return 0;
}
