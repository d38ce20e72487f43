// The library's report lines, taken from std::cout while an action runs, as raw lines.
#ifndef KEXSTATS_WORKFLOW_REPORT_CAPTURE_H
#define KEXSTATS_WORKFLOW_REPORT_CAPTURE_H

#include <functional>
#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
// Runs iAction with std::cout taken away and returns the report lines that it printed there,
// raw, each without its line feed; std::cout itself receives nothing. The library writes each
// report line in insertions of which only the last ends with a line feed, so a line ends where
// an insertion ends with one; a line feed inside an insertion (from a type name or a path)
// stays in its line, so that it cannot forge a line of its own. No other thread may write
// std::cout meanwhile.
std::vector<std::string> CaptureReportLines(const std::function<void()>& iAction);
} // namespace workflow
} // namespace kexstats

#endif
