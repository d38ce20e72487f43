// The git repository that holds a baseline directory, read through libgit2: the committed
// versions of baseline files along the first-parent line of HEAD, oldest first.
#ifndef KEXSTATS_TOOL_BASELINE_REPOSITORY_H
#define KEXSTATS_TOOL_BASELINE_REPOSITORY_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kexstats_tool
{
// A file as one commit holds it.
struct FileVersion
{
  std::string commit;      // the commit's id, 40 hexadecimal digits
  std::string shortCommit; // its first 7
  std::int64_t time = 0;   // the commit's time, seconds since 1970
  std::string summary;     // the first line of its message, raw
  std::string bytes;       // the file's bytes in that commit
};

class BaselineRepository
{
public:
  // Opens the repository whose work tree holds iDirectory (an existing directory), searching
  // upwards from it. Null when there is none, with oError saying why ("" when iDirectory is
  // simply in no repository); a repository without a work tree is refused.
  static std::unique_ptr<BaselineRepository> Open(const std::string& iDirectory, std::string& oError);
  ~BaselineRepository();
  BaselineRepository(const BaselineRepository&) = delete;
  BaselineRepository& operator=(const BaselineRepository&) = delete;

  // The work tree's top directory, with no trailing slash.
  const std::string& WorkTree() const { return mWorkTree; }

  // The path of iPath (a file that need not exist, in an existing directory) from the top of
  // the work tree, with '/' between names; false with oError when it lies outside it.
  bool PathInWorkTree(const std::string& iPath, std::string& oRelative, std::string& oError) const;

  // The versions of each file of iPaths (paths from the top of the work tree) in the commits
  // of the first-parent line of HEAD, oldest first: a file's version is listed in each commit
  // where its bytes differ from the commit before (its first commit included), so every entry
  // after the first of a file is a change to it. With iSince (any revision git understands),
  // the file as iSince holds it comes first, when it holds it, then the versions of the
  // commits after iSince on that line. A file that no such commit holds has no entry. With
  // iMostPerFile above 0 only a file's last iMostPerFile versions are kept, so that memory
  // stays bounded by it however long the history. "" when done, else what failed (an unknown
  // revision, a repository without commits).
  std::string Versions(const std::vector<std::string>& iPaths, const std::string& iSince,
                       std::map<std::string, std::vector<FileVersion>>& oVersions, std::size_t iMostPerFile = 0) const;

private:
  struct Handles;
  BaselineRepository(std::unique_ptr<Handles> iHandles, std::string iWorkTree);

  std::unique_ptr<Handles> mHandles;
  std::string mWorkTree;
};
} // namespace kexstats_tool

#endif
