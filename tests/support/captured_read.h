// Reading a stats file with the library while capturing the report lines it prints.
#ifndef KEXSTATS_TEST_SUPPORT_CAPTURED_READ_H
#define KEXSTATS_TEST_SUPPORT_CAPTURED_READ_H

#include "KEXStatsTreeDataTree.h"

#include <memory>
#include <string>

struct CapturedRead
{
  std::unique_ptr<KEXStatsTreeDataTree> tree; // null when the read failed
  std::string report;                         // everything printed on std::cout meanwhile
  int flushes = 0;                            // how often std::cout was flushed meanwhile
};

// Reads the file at iPath through KEXStatsTreeDataTree::ReadFromFile with std::cout captured.
CapturedRead ReadCapturingReport(const std::string& iPath);

#endif
