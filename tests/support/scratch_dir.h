// A scratch directory of a fresh, unique name for the files of one test, fuzz check or
// benchmark, so that runs at the same time on one machine never meet; plus byte-exact file
// reading and writing.
#ifndef KEXSTATS_TEST_SUPPORT_SCRATCH_DIR_H
#define KEXSTATS_TEST_SUPPORT_SCRATCH_DIR_H

#include <string>
#include <vector>

class ScratchDir
{
public:
  // Creates a new empty directory under iParent, or under the system's temporary directory
  // ($TMPDIR, else /tmp) when iParent is empty. Throws std::runtime_error when none can be made.
  explicit ScratchDir(const std::string& iParent = std::string());
  // Removes the directory with everything in it; never throws.
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return mPath; }
  // The path of iName inside the directory (iName may hold a subdirectory: "in/a.stats").
  std::string File(const std::string& iName) const { return mPath + "/" + iName; }
  // Writes exactly iBytes to File(iName), creating its subdirectories; returns that path.
  // Throws std::runtime_error when the file cannot be written in full.
  std::string Write(const std::string& iName, const std::string& iBytes) const;

private:
  std::string mPath;
};

// Creates or replaces the file with exactly these bytes. Throws std::runtime_error when the
// file cannot be written in full.
void WriteBytes(const std::string& iPath, const std::string& iBytes);

// Every byte of the file; empty when it cannot be read.
std::string ReadBytes(const std::string& iPath);

// The names in a directory, sorted. Throws std::filesystem::filesystem_error when it cannot
// be listed.
std::vector<std::string> ListDirectory(const std::string& iPath);

// The paths of the files in a directory, sorted (see ListDirectory), such as a fuzz corpus.
std::vector<std::string> PathsInDirectory(const std::string& iPath);

// A GoogleTest name for the file at iPath: its name without extension, each character other
// than a letter or digit as '_' ("unnamed" for none).
std::string TestNameOfFile(const std::string& iPath);

#endif
