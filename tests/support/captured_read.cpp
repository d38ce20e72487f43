// Reading a stats file with its report captured.
#include "captured_read.h"

#include "cout_capture.h"

CapturedRead ReadCapturingReport(const std::string& iPath)
{
  const CoutCapture capture;
  CapturedRead read;
  read.tree.reset(KEXStatsTreeDataTree::ReadFromFile(iPath.c_str()));
  read.report = capture.Text();
  read.flushes = capture.Flushes();
  return read;
}
