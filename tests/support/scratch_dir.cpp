// The scratch directory and the byte-exact file helpers.
#include "scratch_dir.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

ScratchDir::ScratchDir(const std::string& iParent)
{
  const std::filesystem::path parent = iParent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(iParent);
  // mkdtemp writes the chosen name over the six X's in place, so the pattern must end in them and
  // be a string of our own that can be changed.
  std::string pattern = (parent / "kexstats-XXXXXX").string();
  // mkdtemp picks a name no other process holds, where a name of our own could collide.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory in " + parent.string());
  mPath = pattern;
}

ScratchDir::~ScratchDir()
{
  // With an error code remove_all reports a failed removal there instead of throwing a filesystem
  // error out of the destructor, which would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}

std::string ScratchDir::Write(const std::string& iName, const std::string& iBytes) const
{
  const std::string path = File(iName);
  // For "in/a.stats" this makes "in"; for a plain name the parent is the scratch directory, which
  // already exists, and nothing is made.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteBytes(path, iBytes);
  return path;
}

void WriteBytes(const std::string& iPath, const std::string& iBytes)
{
  std::ofstream out(iPath, std::ios::binary | std::ios::trunc);
  out.write(iBytes.data(), static_cast<std::streamsize>(iBytes.size()));
  // Closing flushes what is still buffered, so the check comes after it: a full disk may show only
  // here.
  out.close();
  if (!out) throw std::runtime_error("could not write " + iPath);
}

std::string ReadBytes(const std::string& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> ListDirectory(const std::string& iPath)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(iPath)) names.push_back(entry.path().filename().string());
  // directory_iterator gives the names in no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> PathsInDirectory(const std::string& iPath)
{
  std::vector<std::string> paths;
  for (const std::string& name : ListDirectory(iPath)) paths.push_back((std::filesystem::path(iPath) / name).string());
  return paths;
}

std::string TestNameOfFile(const std::string& iPath)
{
  // Only the last extension goes: "a.b.stats" becomes "a.b", then "a_b".
  std::string name = std::filesystem::path(iPath).stem().string();
  // The cast is needed because isalnum is undefined for the negative values that bytes above 127
  // can have as plain char.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name.empty() ? std::string("unnamed") : name;
}
