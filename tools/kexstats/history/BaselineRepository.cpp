// Reading baseline files' history through libgit2: the repository found from a directory, a
// walk of HEAD's first-parent line oldest first, and each file's blob in each commit.
#include "BaselineRepository.h"

#include <git2.h>

#include <filesystem>
#include <system_error>

namespace kexstats_tool
{
namespace
{
template <typename Handle, void (*Free)(Handle*)>
struct Freer
{
  void operator()(Handle* iHandle) const { Free(iHandle); }
};
template <typename Handle, void (*Free)(Handle*)>
using Owned = std::unique_ptr<Handle, Freer<Handle, Free>>;
using Repository = Owned<git_repository, git_repository_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using TreeEntry = Owned<git_tree_entry, git_tree_entry_free>;
using Blob = Owned<git_blob, git_blob_free>;
using RevisionWalk = Owned<git_revwalk, git_revwalk_free>;
using Object = Owned<git_object, git_object_free>;

// What libgit2 said about the call that failed last, after iWhat.
std::string Failure(const std::string& iWhat)
{
  const git_error* const error = git_error_last();
  return iWhat + ": " + (error && error->message ? error->message : "unknown error");
}

// libgit2's global state, set up while a repository is open.
struct Library
{
  Library() { git_libgit2_init(); }
  ~Library() { git_libgit2_shutdown(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

std::string OidText(const git_oid& iId)
{
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &iId);
  return text;
}

// What the walk knows of one file: its directory's path from the top and its own name there,
// and the blob of the version listed last (absent: the commit before did not hold it).
struct Followed
{
  std::string path;
  std::string directory;
  std::string name;
  bool present = false;
  git_oid blob{};
};

Followed FollowedFile(const std::string& iPath)
{
  const std::size_t slash = iPath.rfind('/');
  Followed file;
  file.path = iPath;
  file.directory = slash == std::string::npos ? std::string() : iPath.substr(0, slash);
  file.name = slash == std::string::npos ? iPath : iPath.substr(slash + 1);
  return file;
}

// The id of the tree at iDirectory in iTree ("" is iTree itself); false when it holds none.
bool DirectoryId(git_tree* iTree, const std::string& iDirectory, git_oid& oId)
{
  if (iDirectory.empty())
  {
    git_oid_cpy(&oId, git_tree_id(iTree));
    return true;
  }
  git_tree_entry* raw = nullptr;
  if (git_tree_entry_bypath(&raw, iTree, iDirectory.c_str()) < 0) return false;
  const TreeEntry entry(raw);
  if (git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) return false;
  git_oid_cpy(&oId, git_tree_entry_id(entry.get()));
  return true;
}

// A directory as one commit holds it: whether it differs from the commit before, and when it
// does, its tree (null when the commit holds no such directory).
struct DirectoryState
{
  bool changed = false;
  Tree tree;
};

class VersionCollector
{
public:
  VersionCollector(git_repository* iRepository, const std::vector<std::string>& iPaths,
                   std::map<std::string, std::vector<FileVersion>>& oVersions, std::size_t iMostPerFile)
    : mRepository(iRepository), mVersions(oVersions), mMostPerFile(iMostPerFile)
  {
    for (const std::string& path : iPaths) mFiles.push_back(FollowedFile(path));
  }

  // Lists the version of each file that iCommit changes. "" or what failed.
  std::string Add(git_commit* iCommit)
  {
    git_tree* rawTree = nullptr;
    if (git_commit_tree(&rawTree, iCommit) < 0) return Failure("cannot read the tree of commit " + OidText(*git_commit_id(iCommit)));
    const Tree tree(rawTree);
    // Each directory is read once a commit, and a commit that leaves a file's directory as it
    // was leaves the file too: big directories are not read again for each of their files.
    std::map<std::string, DirectoryState> directories;
    for (Followed& file : mFiles)
    {
      auto known = directories.find(file.directory);
      if (known == directories.end()) known = directories.emplace(file.directory, Directory(tree.get(), file.directory)).first;
      if (!known->second.changed) continue;
      const std::string error = AddFile(iCommit, known->second.tree.get(), file);
      if (!error.empty()) return error;
    }
    return std::string();
  }

private:
  DirectoryState Directory(git_tree* iTree, const std::string& iDirectory)
  {
    git_oid id{};
    const bool present = DirectoryId(iTree, iDirectory, id);
    auto seen = mDirectories.find(iDirectory);
    DirectoryState state;
    state.changed = seen == mDirectories.end() || seen->second.first != present ||
                    (present && git_oid_cmp(&seen->second.second, &id) != 0);
    mDirectories[iDirectory] = {present, id};
    git_tree* raw = nullptr;
    if (state.changed && present && git_tree_lookup(&raw, mRepository, &id) == 0) state.tree.reset(raw);
    return state;
  }

  // iDirectory: the file's directory in the commit, null when it holds none.
  std::string AddFile(git_commit* iCommit, git_tree* iDirectory, Followed& ioFile)
  {
    const git_tree_entry* const entry = iDirectory ? git_tree_entry_byname(iDirectory, ioFile.name.c_str()) : nullptr;
    const git_filemode_t mode = entry ? git_tree_entry_filemode(entry) : GIT_FILEMODE_UNREADABLE;
    if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE)
    {
      ioFile.present = false;
      return std::string();
    }
    const git_oid* const id = git_tree_entry_id(entry);
    if (ioFile.present && git_oid_cmp(&ioFile.blob, id) == 0) return std::string();
    git_blob* rawBlob = nullptr;
    if (git_blob_lookup(&rawBlob, mRepository, id) < 0) return Failure("cannot read " + ioFile.path + " in commit " + OidText(*git_commit_id(iCommit)));
    const Blob blob(rawBlob);
    FileVersion version;
    version.commit = OidText(*git_commit_id(iCommit));
    version.shortCommit = version.commit.substr(0, 7);
    version.time = static_cast<std::int64_t>(git_commit_time(iCommit));
    const char* const summary = git_commit_summary(iCommit);
    version.summary = summary ? summary : "";
    version.bytes.assign(static_cast<const char*>(git_blob_rawcontent(blob.get())), static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    std::vector<FileVersion>& versions = mVersions[ioFile.path];
    if (mMostPerFile > 0 && versions.size() == mMostPerFile) versions.erase(versions.begin());
    versions.push_back(std::move(version));
    ioFile.present = true;
    git_oid_cpy(&ioFile.blob, id);
    return std::string();
  }

  git_repository* const mRepository;
  std::map<std::string, std::vector<FileVersion>>& mVersions;
  const std::size_t mMostPerFile;
  std::vector<Followed> mFiles;
  std::map<std::string, std::pair<bool, git_oid>> mDirectories; // as the commit before held each
};
} // namespace

struct BaselineRepository::Handles
{
  Library library; // first in, last out
  Repository repository;
};

BaselineRepository::BaselineRepository(std::unique_ptr<Handles> iHandles, std::string iWorkTree)
  : mHandles(std::move(iHandles)), mWorkTree(std::move(iWorkTree))
{
}

BaselineRepository::~BaselineRepository() = default;

std::unique_ptr<BaselineRepository> BaselineRepository::Open(const std::string& iDirectory, std::string& oError)
{
  oError.clear();
  auto handles = std::make_unique<Handles>();
  git_repository* raw = nullptr;
  const int opened = git_repository_open_ext(&raw, iDirectory.c_str(), 0, nullptr);
  if (opened == GIT_ENOTFOUND) return nullptr;
  if (opened < 0)
  {
    oError = Failure("cannot open the git repository that holds " + iDirectory);
    return nullptr;
  }
  handles->repository.reset(raw);
  const char* const workTree = git_repository_workdir(raw);
  if (!workTree)
  {
    oError = "the git repository that holds " + iDirectory + " has no work tree";
    return nullptr;
  }
  std::error_code failed;
  std::string top = std::filesystem::weakly_canonical(workTree, failed).string();
  if (failed) top = workTree;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  return std::unique_ptr<BaselineRepository>(new BaselineRepository(std::move(handles), std::move(top)));
}

bool BaselineRepository::PathInWorkTree(const std::string& iPath, std::string& oRelative, std::string& oError) const
{
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(iPath, failed), failed);
  const std::filesystem::path relative = full.lexically_relative(mWorkTree);
  if (failed || relative.empty() || *relative.begin() == ".." || relative == ".")
  {
    oError = iPath + " is not in the work tree of the git repository at " + mWorkTree;
    return false;
  }
  oRelative = relative.generic_string();
  return true;
}

std::string BaselineRepository::Versions(const std::vector<std::string>& iPaths, const std::string& iSince,
                                         std::map<std::string, std::vector<FileVersion>>& oVersions, std::size_t iMostPerFile) const
{
  oVersions.clear();
  git_repository* const repository = mHandles->repository.get();
  git_revwalk* rawWalk = nullptr;
  if (git_revwalk_new(&rawWalk, repository) < 0) return Failure("cannot walk the history of " + mWorkTree);
  const RevisionWalk walk(rawWalk);
  git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE);
  git_revwalk_simplify_first_parent(walk.get());
  if (git_revwalk_push_head(walk.get()) < 0) return Failure("cannot read HEAD of the git repository at " + mWorkTree);
  VersionCollector collector(repository, iPaths, oVersions, iMostPerFile);
  if (!iSince.empty())
  {
    git_object* rawObject = nullptr;
    if (git_revparse_single(&rawObject, repository, iSince.c_str()) < 0) return Failure("unknown revision '" + iSince + "'");
    const Object object(rawObject);
    git_object* peeled = nullptr;
    if (git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT) < 0) return Failure("'" + iSince + "' names no commit");
    const Commit since(reinterpret_cast<git_commit*>(peeled));
    if (git_revwalk_hide(walk.get(), git_commit_id(since.get())) < 0) return Failure("cannot walk the history after '" + iSince + "'");
    const std::string error = collector.Add(since.get());
    if (!error.empty()) return error;
  }
  git_oid id{};
  int next = 0;
  while ((next = git_revwalk_next(&id, walk.get())) == 0)
  {
    git_commit* rawCommit = nullptr;
    if (git_commit_lookup(&rawCommit, repository, &id) < 0) return Failure("cannot read commit " + OidText(id));
    const Commit commit(rawCommit);
    const std::string error = collector.Add(commit.get());
    if (!error.empty()) return error;
  }
  if (next != GIT_ITEROVER) return Failure("cannot walk the history of " + mWorkTree);
  return std::string();
}
} // namespace kexstats_tool
