// Report lines: the messages a person reading a test's output must see, on std::cout.
#ifndef KEXStatsTreeReport_h
#define KEXStatsTreeReport_h

#include <iostream>

// Starts a report line with its prefix; the caller inserts the rest, ending with "\n".
// The stream is never flushed here: the test program decides when output appears.
inline std::ostream& KEXStatsTreeBeginReportLine()
{
  return std::cout << "[PQS Stats Baseline Check Error]: ";
}

#endif
