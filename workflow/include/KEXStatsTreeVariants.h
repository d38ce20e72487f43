// Variant baselines: name.<variant>.stats beside name.stats, for a platform or compiler whose
// numbers differ from the generic baseline's in their last bits. A check with a variant
// compares with the variant's file when there is one, else with the generic one.
#ifndef KEXSTATS_WORKFLOW_VARIANTS_H
#define KEXSTATS_WORKFLOW_VARIANTS_H

#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
// "KEXSTATS_VARIANT": the variant of a run when no option gives one.
extern const char* const kVariantVariable;

// The variant the environment asks for, read now ("" when not set).
std::string VariantFromEnvironment();

// "" when iVariant can name a variant: letters, digits, '-', '_' and '+' ("" itself: none).
// Else why not, raw, naming iVariant.
std::string CheckVariantName(const std::string& iVariant);

// The file name of iName's variant iVariant: "part.stats" gives "part.linux-gcc12.stats"; a
// name that does not end in ".stats" gets ".<variant>" at its end. iName when iVariant is "".
std::string VariantFileName(const std::string& iName, const std::string& iVariant);

// The generic name of a variant's file name: "part.stats" for "part.linux-gcc12.stats" (the
// part before ".stats" last ends in '.' and a variant name); "" when iName is no such name.
std::string GenericNameOf(const std::string& iName);

// Which baseline a check compares with.
struct BaselineChoice
{
  // The file compared with: the variant's when it exists, else the generic one.
  std::string path;
  // The generic file name, which the rules file's file patterns match.
  std::string name;
  // The variant asked for ("" none), and whether path is its file.
  std::string variant;
  bool variantUsed = false;

  // For people, raw: "the variant linux-gcc12 (part.linux-gcc12.stats)", "the generic baseline
  // (there is no part.linux-gcc12.stats)", or "" when no variant was asked for.
  std::string Description() const;
};

// The baseline of iName in iDirectory for iVariant: the variant's file when anything of that
// name exists there, else the generic file.
BaselineChoice ChooseBaseline(const std::string& iDirectory, const std::string& iName, const std::string& iVariant);

// A variant baseline that holds exactly the bytes of its generic one, so that it changes no
// check and can go.
struct RedundantVariant
{
  std::string name;    // the variant's file name
  std::string generic; // the generic file name
};

// The variant baselines among iNames (the file names of iDirectory) whose bytes are those of
// their generic baseline, in name order. Files that cannot be read are left out.
std::vector<RedundantVariant> RedundantVariants(const std::string& iDirectory, const std::vector<std::string>& iNames);
} // namespace workflow
} // namespace kexstats

#endif
