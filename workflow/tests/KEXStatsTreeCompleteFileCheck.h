// The property that every byte string holds against the complete-file check, shared by its
// fuzz target and the replay of that target's corpus: the check, which writes a tree again
// only as far as it must, judges as writing the whole tree with the library's WriteToFile and
// comparing would.
#ifndef KEXSTATS_WORKFLOW_COMPLETE_FILE_CHECK_H
#define KEXSTATS_WORKFLOW_COMPLETE_FILE_CHECK_H

#include <string>

namespace kexstats
{
namespace workflow
{
// For bytes that read as a stats file: CheckComplete passes exactly when WriteToFile writes
// the tree back to these bytes, and otherwise names the first byte where that writing departs
// (or how many bytes it goes on for past a file cut short, or how many the file has past the
// tree's end). Bytes that do not read, or have CRLF line ends, pass untested. Returns "" when
// all holds, else what failed.
std::string CheckCompleteFileVerdict(const std::string& iBytes);
} // namespace workflow
} // namespace kexstats

#endif
