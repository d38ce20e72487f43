// The rules file beside the baselines, kexstats.toml: which differences of which files, items
// and values are let through, kept as data where the baselines are instead of in each test.
// Every command of the tool and the testing companion read it the same way.
#ifndef KEXSTATS_WORKFLOW_RULES_H
#define KEXSTATS_WORKFLOW_RULES_H

#include "KEXStatsTreeDiff.h"
#include "KEXStatsTreeOutcome.h"

#include <optional>
#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
// "kexstats.toml": the rules file's name in the baseline directory. It is no baseline: the
// run's commands never take it for one.
extern const char* const kRulesFileName;

// One [[rule]] of the file. Each selector given must match for the rule to apply; a rule with
// none applies everywhere. Its actions then let through the differences they are about.
struct Rule
{
  // Where its [[rule]] stands, for people: the rules file's name and the line,
  // "kexstats.toml:4".
  std::string where;
  // Patterns (see GlobMatches): the difference's label (the nearest s item, see
  // Difference::label); the baseline's generic file name ("Mesh.*.stats", never a variant's);
  // the type name of either side ("root" for the root).
  std::optional<std::string> label;
  std::optional<std::string> file;
  std::optional<std::string> type;
  // A normalised position path: differences at or below it (the current tree's path; the
  // baseline's for an item only there).
  std::optional<std::string> path;
  // Actions. ignore: every difference it applies to. tolerance: two numbers within it.
  // libraryCompare (compare = "library"): what the library's check does not look at (below
  // typed items, contents).
  bool ignore = false;
  NumberTolerance tolerance;
  bool libraryCompare = false;
};

struct Rules
{
  // The file read, raw; empty when there was none.
  std::string path;
  // A name of the file's bytes that two runs can compare: 16 hex digits of their 64-bit FNV-1a
  // hash; empty when there was none.
  std::string digest;
  std::vector<Rule> rules;
};

// Reads the rules from iText, the bytes of the rules file at iPath (which only names it).
// Done with oRules filled; else BadRules, with a cause "PATH:LINE:COLUMN: what is wrong" for
// TOML that does not parse, a key other than [[rule]] tables and their selectors and actions,
// a selector or action of the wrong kind, a bad pattern or position path, a number that is
// negative or not finite, a rule without an action or with ignore beside another action.
Outcome ParseRules(const std::string& iPath, const std::string& iText, Rules& oRules);

// The rules file of iBaselineDirectory (see ParseRules): Done with no rules when there is no
// such file; CannotRead when it cannot be read; BadRules.
Outcome ReadRules(const std::string& iBaselineDirectory, Rules& oRules);

// "" when iPattern is a pattern GlobMatches takes, else why not. A '\' must stand before '*',
// '?' or '\'.
std::string CheckGlob(const std::string& iPattern);

// Whether iText matches iPattern as a whole: '*' stands for any run of bytes, '?' for one
// byte, '\' before '*', '?' or '\' for that byte itself; every other byte, '[' and ']' included,
// for itself (so "* [mm]" matches "box height [mm]"). Time at most the product of both lengths.
bool GlobMatches(const std::string& iPattern, const std::string& iText);

// True when iRule lets iDifference through. With iCompareActions false its compare =
// "library" action counts for nothing (the caller chose how to compare).
bool LetsThrough(const Rule& iRule, const Difference& iDifference, bool iCompareActions);

// The rules of iRules that apply to the file named iFileName (its generic name), as the engine
// asks them (see DiffOptions::rules): the first in file order that lets a difference through
// names it. Empty (no function) when none applies.
DifferenceRule RulesForFile(const Rules& iRules, const std::string& iFileName, bool iCompareActions);
} // namespace workflow
} // namespace kexstats

#endif
