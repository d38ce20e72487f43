// The accept command of the kexstats tool: promotes current stats files to baselines, in the
// directories that test programs use.
#include "Accept.h"
#include "CommandLine.h"
#include "Commands.h"
#include "TextEscape.h"
#include "TreeAccess.h"

#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreeUtils.h"
#include "KEXUnicodeString.h"

#include <iostream>

namespace kexstats
{
namespace
{
const char* const kAcceptHelp =
  "usage: kexstats accept NAME...\n"
  "       kexstats accept --all\n"
  "\n"
  "Promotes the current stats files NAME... from the output directory ($ZUL_PQS_OUT) to the\n"
  "baseline directory ($KEXStatsTree_InputPath, or $ZUL_PQS_IN when that is empty): the\n"
  "places where a test program writes its stats file and reads its baseline. Every file is\n"
  "read first; if one does not read as a stats file nothing is promoted. Each baseline is\n"
  "replaced atomically (a temporary file beside it, flushed, then renamed over it), so it is\n"
  "always either the old file or the complete new one. Each file is listed as new, changed\n"
  "or unchanged (an unchanged baseline is not rewritten).\n"
  "\n"
  "  --all   promote every regular file of the output directory that reads as a stats file;\n"
  "          the others are listed as skipped\n"
  "\n"
  "Exit status: 0 when everything asked for was promoted, 2 for a usage error, a missing\n"
  "directory, a file that does not read as a stats file or a failed write.\n";

struct Candidate
{
  std::string name;
  std::string source;
  std::string target;
  std::string bytes;
};

std::string OutputPathOf(const std::string& iName)
{
  KEXUnicodeString path;
  KEXStatsTreeUtils::MakeFullPathWithOutputStatsFileName(iName.c_str(), path);
  return path.ConvertToChar();
}

std::string BaselinePathOf(const std::string& iName)
{
  KEXUnicodeString path;
  KEXStatsTreeUtils::MakeFullPathWithBaselineStatsFileName(iName.c_str(), path);
  return path.ConvertToChar();
}

// Both directories must be given by the environment; a message on std::cerr when not.
bool DirectoriesAreSet()
{
  const bool output = KEXStatsTreeEnvOptions::_OutputPath.GetStringValue().GetLengthInChar() > 0;
  const bool baseline = KEXStatsTreeEnvOptions::_InputPath.GetStringValue().GetLengthInChar() > 0 ||
                        KEXStatsTreeEnvOptions::_ZULPQSInputPath.GetStringValue().GetLengthInChar() > 0;
  if (!output) std::cerr << "kexstats accept: ZUL_PQS_OUT is not set: there is no output directory\n";
  if (!baseline) std::cerr << "kexstats accept: neither KEXStatsTree_InputPath nor ZUL_PQS_IN is set: there is no baseline directory\n";
  return output && baseline;
}

// The candidate for iName with its bytes, when its file reads as a stats file.
bool PrepareCandidate(const std::string& iName, Candidate& oCandidate, std::string& oWhyNot)
{
  oCandidate = {iName, OutputPathOf(iName), BaselinePathOf(iName), std::string()};
  std::string report;
  if (!LoadTree(oCandidate.source, report))
  {
    oWhyNot = EscapeForDisplay(oCandidate.source) + " does not read as a stats file:\n" + report;
    return false;
  }
  if (!ReadWholeFile(oCandidate.source, oCandidate.bytes))
  {
    oWhyNot = "cannot read " + EscapeForDisplay(oCandidate.source) + "\n";
    return false;
  }
  return true;
}

// Promotes one file and lists it; false, with a message on std::cerr, when the write failed.
bool Promote(const Candidate& iCandidate, int& ioPromoted)
{
  std::string old;
  const bool existed = ReadWholeFile(iCandidate.target, old);
  if (existed && old == iCandidate.bytes)
  {
    std::cout << "unchanged " << EscapeForDisplay(iCandidate.name) << " -> " << EscapeForDisplay(iCandidate.target) << '\n';
    return true;
  }
  const std::string error = ReplaceFileAtomically(iCandidate.target, iCandidate.bytes);
  if (!error.empty())
  {
    std::cerr << "kexstats accept: " << EscapeForDisplay(error) << "; " << EscapeForDisplay(iCandidate.target) << " is left as it was\n";
    return false;
  }
  ++ioPromoted;
  std::cout << (existed ? "changed   " : "new       ") << EscapeForDisplay(iCandidate.name) << " -> "
            << EscapeForDisplay(iCandidate.target) << '\n';
  return true;
}

// The names of --all: every regular file of the output directory that reads as a stats file.
bool CandidatesOfOutputDirectory(std::vector<Candidate>& oCandidates)
{
  const std::string directory = KEXStatsTreeEnvOptions::_OutputPath.GetStringValue().ConvertToChar();
  std::vector<std::string> names;
  std::string error;
  if (!ListRegularFiles(directory, names, error))
  {
    std::cerr << "kexstats accept: " << EscapeForDisplay(error) << '\n';
    return false;
  }
  for (const std::string& name : names)
  {
    Candidate candidate;
    std::string whyNot;
    if (PrepareCandidate(name, candidate, whyNot))
      oCandidates.push_back(candidate);
    else
      std::cout << "skipped   " << EscapeForDisplay(name) << " (not a stats file)\n";
  }
  return true;
}

bool CandidatesOfNames(const Words& iNames, std::vector<Candidate>& oCandidates)
{
  bool allRead = true;
  for (const std::string& name : iNames)
  {
    Candidate candidate;
    std::string whyNot;
    if (PrepareCandidate(name, candidate, whyNot))
      oCandidates.push_back(candidate);
    else
    {
      std::cerr << "kexstats accept: " << whyNot;
      allRead = false;
    }
  }
  if (!allRead) std::cerr << "kexstats accept: nothing was promoted\n";
  return allRead;
}

void CheckNames(const ParsedArguments& iParsed)
{
  const bool all = iParsed.Has("--all");
  if (all && !iParsed.positional.empty()) throw UsageError("--all takes no names, but '" + iParsed.positional[0] + "' was given");
  if (!all && iParsed.positional.empty()) throw UsageError("name at least one stats file, or give --all");
  for (const std::string& name : iParsed.positional)
    if (!IsPlainFileName(name)) throw UsageError("'" + name + "' is not a file name in the output directory");
}
} // namespace

int RunAccept(const Words& iArguments)
{
  const ParsedArguments parsed = ParseArguments(iArguments, {{"--all", false}});
  if (parsed.help)
  {
    std::cout << kAcceptHelp;
    return kExitSuccess;
  }
  CheckNames(parsed);
  if (!DirectoriesAreSet()) return kExitTrouble;
  std::vector<Candidate> candidates;
  const bool ready = parsed.Has("--all") ? CandidatesOfOutputDirectory(candidates) : CandidatesOfNames(parsed.positional, candidates);
  if (!ready) return kExitTrouble;
  int promoted = 0;
  for (const Candidate& candidate : candidates)
    if (!Promote(candidate, promoted))
    {
      std::cerr << "kexstats accept: stopped after " << promoted << " promotion(s)\n";
      return kExitTrouble;
    }
  std::cout << "kexstats accept: " << promoted << " promoted, " << candidates.size() - static_cast<std::size_t>(promoted)
            << " unchanged\n";
  return kExitSuccess;
}
} // namespace kexstats
