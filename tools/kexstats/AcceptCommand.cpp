// The accept command of the kexstats tool: promotes current stats files to baselines, in the
// directories that test programs use.
#include "CommandLine.h"
#include "Commands.h"
#include "TextEscape.h"
#include "TreeAccess.h"
#include "UserTypes.h"

#include "KEXStatsTreeBaselineStore.h"
#include "KEXStatsTreeCompleteFile.h"
#include "KEXStatsTreeEnvVar.h"
#include "KEXStatsTreeUtils.h"
#include "KEXUnicodeString.h"

#include <csignal>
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
  "places where a test program writes its stats file and reads its baseline. Each file is\n"
  "read once; those bytes are written to a temporary file beside the baseline, flushed to\n"
  "disk, read back, checked to read as a stats file, and only then renamed over the baseline,\n"
  "so a baseline is always either the old file or the complete new one. If one file cannot be\n"
  "read, checked or staged, nothing is promoted. A baseline that is a symbolic link keeps pointing where it did: the file\n"
  "it points to is replaced, in its own directory. Each file is listed as new, changed or\n"
  "unchanged (an unchanged baseline is not rewritten).\n"
  "\n"
  "  --all   promote every regular file of the output directory that reads as a stats file;\n"
  "          the others are listed as skipped. One that reads but is not complete (cut\n"
  "          short, CRLF line ends, edited by hand) is refused with the reason, and then\n"
  "          nothing is promoted\n"
  "\n"
  "Exit status: 0 when everything asked for was promoted, 2 for a usage error, a missing\n"
  "directory, a file that does not read as a stats file or a failed write.\n";

// A file ready to be promoted: its bytes staged beside the baseline.
struct Candidate
{
  std::string name;
  std::string baseline;
  StagedBaseline staged;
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

// Stages the current file iName. False with the reason in oWhyNot when it cannot be; oRefused
// tells whether the reason is that the file may not become a baseline (rather than a failed
// read or write).
bool PrepareCandidate(const std::string& iName, Candidate& oCandidate, std::string& oWhyNot, bool& oRefused)
{
  oCandidate.name = iName;
  oCandidate.baseline = BaselinePathOf(iName);
  const std::string source = OutputPathOf(iName);
  oRefused = false;
  std::string bytes;
  std::string error = ReadRegularFile(source, bytes);
  if (!error.empty())
  {
    oWhyNot = EscapeForDisplay(error) + "\n";
    return false;
  }
  error = StageBaseline(oCandidate.baseline, bytes, CandidateCheck(oRefused), oCandidate.staged);
  if (error.empty()) return true;
  // A refusal's reason holds the library's report lines, already escaped.
  oWhyNot = oRefused ? EscapeForDisplay(source) + " " + error + UnknownTypeHint(error)
                     : EscapeForDisplay(error + "; " + oCandidate.baseline + " is left as it was") + "\n";
  return false;
}

std::string Arrow(const Candidate& iCandidate)
{
  const std::string& target = iCandidate.staged.Target();
  return EscapeForDisplay(iCandidate.name + " -> " + iCandidate.baseline +
                          (target == iCandidate.baseline ? "" : " (link to " + target + ")"));
}

// Renames every staged file over its baseline, listing each; false, with a message on
// std::cerr, at the first that fails.
bool CommitAll(std::vector<Candidate>& ioCandidates, int& oPromoted)
{
  oPromoted = 0;
  for (Candidate& candidate : ioCandidates)
  {
    const PromotionOutcome outcome = candidate.staged.Outcome();
    const std::string error = candidate.staged.Commit();
    if (!error.empty())
    {
      std::cerr << "kexstats accept: " << EscapeForDisplay(error + "; " + candidate.baseline + " is left as it was") << '\n'
                << "kexstats accept: stopped after " << oPromoted << " promotion(s)\n";
      return false;
    }
    if (outcome != PromotionOutcome::Unchanged) ++oPromoted;
    const char* word = outcome == PromotionOutcome::New ? "new       " : outcome == PromotionOutcome::Changed ? "changed   " : "unchanged ";
    std::cout << word << Arrow(candidate) << '\n';
  }
  return true;
}

// The candidates of --all: every regular file of the output directory that may become a
// baseline. Those that do not read as stats files are listed as skipped; one that reads but is
// not complete (cut short, CRLF line ends) is refused with its reason, and then nothing is.
bool CandidatesOfOutputDirectory(std::vector<Candidate>& oCandidates)
{
  bool incomplete = false;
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
    bool refused = false;
    if (PrepareCandidate(name, candidate, whyNot, refused))
      oCandidates.push_back(std::move(candidate));
    else if (refused && whyNot.find(kDoesNotRead) != std::string::npos)
      std::cout << "skipped   " << EscapeForDisplay(name) << " (not a stats file)\n";
    else if (refused)
    {
      std::cerr << "kexstats accept: " << whyNot;
      incomplete = true;
    }
    else
    {
      std::cerr << "kexstats accept: " << whyNot << "kexstats accept: nothing was promoted\n";
      return false;
    }
  }
  if (incomplete) std::cerr << "kexstats accept: nothing was promoted\n";
  return !incomplete;
}

bool CandidatesOfNames(const Words& iNames, std::vector<Candidate>& oCandidates)
{
  bool allStaged = true;
  for (const std::string& name : iNames)
  {
    Candidate candidate;
    std::string whyNot;
    bool refused = false;
    if (PrepareCandidate(name, candidate, whyNot, refused))
      oCandidates.push_back(std::move(candidate));
    else
    {
      std::cerr << "kexstats accept: " << whyNot;
      allStaged = false;
    }
  }
  if (!allStaged) std::cerr << "kexstats accept: nothing was promoted\n";
  return allStaged;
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
  // Under a file-size limit a write past it then fails with EFBIG, which is reported and
  // cleaned up after, instead of the process being killed midway.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<Candidate> candidates;
  const bool ready = parsed.Has("--all") ? CandidatesOfOutputDirectory(candidates) : CandidatesOfNames(parsed.positional, candidates);
  if (!ready) return kExitTrouble; // the staged files are removed with the candidates
  int promoted = 0;
  if (!CommitAll(candidates, promoted)) return kExitTrouble;
  std::cout << "kexstats accept: " << promoted << " promoted, " << candidates.size() - static_cast<std::size_t>(promoted)
            << " unchanged\n";
  return kExitSuccess;
}
} // namespace kexstats
