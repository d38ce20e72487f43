// Variant baselines: their names, the choice between a variant and the generic baseline, and
// the variants that hold nothing of their own.
#include "KEXStatsTreeVariants.h"

#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXSystem.h"

#include <algorithm>

#include <sys/stat.h>

namespace kexstats
{
namespace workflow
{
// Puts a variant name into a baseline's file name, takes it out again, and picks the file to
// compare with. The variant goes in front of the .stats extension; ChooseBaseline takes that file
// when it exists and the plain name otherwise, and RedundantVariants works back from the names to
// find variants whose bytes equal their generic baseline's. Nothing here validates on the way:
// VariantFileName joins whatever variant it gets, so CheckVariantName has to be asked first.
const char* const kVariantVariable = "KEXSTATS_VARIANT";

namespace
{
const std::string kExtension = ".stats";

bool IsVariantCharacter(char iCharacter)
{
  // Leaving out '.' keeps a variant a single dot-separated part, which GenericNameOf relies on;
  // leaving out '/' keeps it inside one directory.
  return (iCharacter >= 'a' && iCharacter <= 'z') || (iCharacter >= 'A' && iCharacter <= 'Z') ||
         (iCharacter >= '0' && iCharacter <= '9') || iCharacter == '-' || iCharacter == '_' || iCharacter == '+';
}

bool EndsWithExtension(const std::string& iName)
{
  // Strictly longer, so a name that is just ".stats" does not count as having the extension and a
  // stem is never empty.
  return iName.size() > kExtension.size() && iName.compare(iName.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

bool Exists(const std::string& iPath)
{
  // lstat does not follow links, so a variant that is a dangling symbolic link still counts as
  // there instead of giving way to the generic baseline.
  struct stat status;
  return ::lstat(iPath.c_str(), &status) == 0;
}
} // namespace

std::string VariantFromEnvironment()
{
  const char* const value = KEXGetEnv(kVariantVariable);
  return value ? value : "";
}

std::string CheckVariantName(const std::string& iVariant)
{
  // all_of holds for an empty range, so "" (no variant) passes.
  if (std::all_of(iVariant.begin(), iVariant.end(), IsVariantCharacter)) return std::string();
  return "the variant '" + iVariant + "' may hold only letters, digits, '-', '_' and '+' (it becomes part of file names)";
}

std::string VariantFileName(const std::string& iName, const std::string& iVariant)
{
  if (iVariant.empty()) return iName;
  if (!EndsWithExtension(iName)) return iName + "." + iVariant;
  return iName.substr(0, iName.size() - kExtension.size()) + "." + iVariant + kExtension;
}

std::string GenericNameOf(const std::string& iName)
{
  if (!EndsWithExtension(iName)) return std::string();
  const std::string stem = iName.substr(0, iName.size() - kExtension.size());
  const std::size_t dot = stem.rfind('.');
  // Needs text on both sides of the last dot: "a.b.c" splits into "a.b" and "c", while "part",
  // ".x" and "part." are no variant names.
  if (dot == std::string::npos || dot == 0 || dot + 1 == stem.size()) return std::string();
  const std::string variant = stem.substr(dot + 1);
  if (!std::all_of(variant.begin(), variant.end(), IsVariantCharacter)) return std::string();
  return stem.substr(0, dot) + kExtension;
}

std::string BaselineChoice::Description() const
{
  if (variant.empty()) return std::string();
  const std::string file = VariantFileName(name, variant);
  return variantUsed ? "the variant " + variant + " (" + file + ")" : "the generic baseline (there is no " + file + ")";
}

BaselineChoice ChooseBaseline(const std::string& iDirectory, const std::string& iName, const std::string& iVariant)
{
  BaselineChoice choice;
  choice.name = iName;
  choice.variant = iVariant;
  const std::string variantPath = JoinPath(iDirectory, VariantFileName(iName, iVariant));
  // Without a variant both paths are the same, so the first test is what keeps variantUsed false
  // for an existing generic file.
  choice.variantUsed = !iVariant.empty() && Exists(variantPath);
  choice.path = choice.variantUsed ? variantPath : JoinPath(iDirectory, iName);
  return choice;
}

std::vector<RedundantVariant> RedundantVariants(const std::string& iDirectory, const std::vector<std::string>& iNames)
{
  std::vector<std::string> names = iNames;
  // binary_search below needs sorted names; it also puts the result in name order.
  std::sort(names.begin(), names.end());
  std::vector<RedundantVariant> redundant;
  for (const std::string& name : names)
  {
    const std::string generic = GenericNameOf(name);
    if (generic.empty() || !std::binary_search(names.begin(), names.end(), generic)) continue;
    std::string variantBytes, genericBytes;
    // A pair that cannot be read is passed over, not reported.
    if (!ReadRegularFile(JoinPath(iDirectory, name), variantBytes).Ok() ||
        !ReadRegularFile(JoinPath(iDirectory, generic), genericBytes).Ok())
      continue;
    if (variantBytes == genericBytes) redundant.push_back({name, generic});
  }
  return redundant;
}
} // namespace workflow
} // namespace kexstats
