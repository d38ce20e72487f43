// Whether a stats file is complete: in the form the library writes, so that it reads back into
// a tree that writes the same bytes again. A file cut short, converted to CRLF line ends or
// edited by hand usually still reads, as a different tree; this is how such files are caught.
#ifndef KEXSTATS_DIFF_COMPLETE_FILE_H
#define KEXSTATS_DIFF_COMPLETE_FILE_H

#include "KEXStatsTreeDataTree.h"

#include <string>

namespace kexstats
{
// A PromotionCheck (see KEXStatsTreeBaselineStore.h) that lets only complete files through:
// reads the file at iPath with the library, writes the tree again (into memory, nothing on
// disk) and compares the result with iBytes, the file's bytes. Returns "" when they are equal,
// else why not, in lines that each end in a line feed, worded to follow the file's name
// ("is cut short: ..."): CRLF line ends with their fix, "does not read as a stats file:" and
// the library's report lines (escaped, as LoadTree gives them), a file cut short, bytes after the end of the tree,
// or the first byte where it departs from the library's form. Redirects std::cout while it
// reads (see LoadTree).
std::string CheckCompleteStatsFile(const std::string& iPath, const std::string& iBytes);

// The start of CheckCompleteStatsFile's reason for a file that does not read at all, as
// opposed to one that reads but is not complete.
extern const char* const kDoesNotRead;

// As CheckCompleteStatsFile for a file already read: iTree is what the library read from the
// bytes iBytes. Gives every kind of reason but "does not read as a stats file".
std::string IncompleteCause(const std::string& iBytes, KEXStatsTreeDataTree& iTree);

// "" unless iBytes has CRLF line ends (every line feed preceded by a carriage return, at
// least one of them); then one line saying so (worded as above), with the fix.
std::string CrlfLineEndsCause(const std::string& iBytes);
} // namespace kexstats

#endif
