// Promotion of current stats files from the output directory to the baseline directory.
#ifndef KEXSTATS_TOOL_ACCEPT_H
#define KEXSTATS_TOOL_ACCEPT_H

#include <string>
#include <vector>

namespace kexstats
{
// Replaces iTarget by a file holding iBytes so that iTarget is at every moment either the old
// file or the complete new one: the bytes go to a temporary file beside it, which is flushed to
// disk and then renamed over it. A new file gets the target's old permissions, or 0666 less the
// umask. Returns an empty string on success, else what failed; the temporary file is then
// removed and iTarget is left as it was.
std::string ReplaceFileAtomically(const std::string& iTarget, const std::string& iBytes);

// The whole contents of a file. False when it cannot be read.
bool ReadWholeFile(const std::string& iPath, std::string& oBytes);

// The names of the regular files in iDirectory, sorted, without the tool's own temporary files.
// False, with a message in oError, when the directory cannot be listed.
bool ListRegularFiles(const std::string& iDirectory, std::vector<std::string>& oNames, std::string& oError);

// True for names that stand for a file directly inside a directory: not empty, no slash,
// not "." or "..".
bool IsPlainFileName(const std::string& iName);
} // namespace kexstats

#endif
