// The files of a fuzz target's corpus directory as the parameters of a GoogleTest test that
// replays them, one test each, named after the file.
#ifndef KEXSTATS_TEST_SUPPORT_CORPUS_FILES_H
#define KEXSTATS_TEST_SUPPORT_CORPUS_FILES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

// The paths of the files in iDirectory, sorted.
inline std::vector<std::string> CorpusFiles(const std::string& iDirectory)
{
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(iDirectory)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The test's name: the file's name without its extension, each character that a test name may
// not hold made '_'.
inline std::string CorpusTestName(const ::testing::TestParamInfo<std::string>& iInfo)
{
  std::string name = std::filesystem::path(iInfo.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

#endif
