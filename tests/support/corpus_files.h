// The files of a fuzz target's corpus directory as the parameters of a GoogleTest test that
// replays them, one test each, named after the file.
#ifndef KEXSTATS_TEST_SUPPORT_CORPUS_FILES_H
#define KEXSTATS_TEST_SUPPORT_CORPUS_FILES_H

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

// The test's name for a corpus file given by PathsInDirectory (see TestNameOfFile).
inline std::string CorpusTestName(const ::testing::TestParamInfo<std::string>& iInfo)
{
  return TestNameOfFile(iInfo.param);
}

#endif
