// The outcome of a step of the baseline workflow (reading, checking, staging or promoting a
// stats file): a kind that callers decide on, and raw texts that are escaped only where they
// are printed.
#ifndef KEXSTATS_WORKFLOW_OUTCOME_H
#define KEXSTATS_WORKFLOW_OUTCOME_H

#include <string>
#include <vector>

namespace kexstats
{
namespace workflow
{
enum class OutcomeKind
{
  Done,         // nothing went wrong
  Missing,      // the file does not exist
  CannotRead,   // the file cannot be opened, is not a regular file, or a read failed
  NotStatsFile, // the library cannot read it as a stats file (its report lines say why)
  Incomplete,   // it reads, but not in the form the library writes (a cut, CRLF, a hand edit)
  CannotWrite,  // a write, flush, rename or directory creation failed
  SameFile,     // two paths that must differ name one file
  BadRules      // the rules file beside the baselines cannot be used (its cause names the place)
};

struct Outcome
{
  OutcomeKind kind = OutcomeKind::Done;
  // The file the outcome is about, raw bytes; empty when none.
  std::string path;
  // Raw bytes, one line without a line feed. For NotStatsFile and Incomplete it is worded to
  // follow the file's path ("is cut short: ..."); for the other kinds it is a whole sentence
  // that names what it needs to ("cannot open /out/a.stats: Permission denied").
  std::string cause;
  // NotStatsFile and Missing: the report lines the library printed while reading, raw, each
  // without its line feed.
  std::vector<std::string> reportLines;

  bool Ok() const { return kind == OutcomeKind::Done; }
  // Refused for what the file holds, rather than for a failure to reach it.
  bool RefusesTheFile() const { return kind == OutcomeKind::NotStatsFile || kind == OutcomeKind::Incomplete; }
  // The cause as one sentence, raw: the path before it for the kinds whose cause follows it.
  std::string Sentence() const { return RefusesTheFile() && !path.empty() ? path + " " + cause : cause; }

  static Outcome Failure(OutcomeKind iKind, const std::string& iPath, const std::string& iCause)
  {
    Outcome outcome;
    outcome.kind = iKind;
    outcome.path = iPath;
    outcome.cause = iCause;
    return outcome;
  }
};

// The outcome for a person: its sentence, then each report line indented by two spaces, all
// escaped for display (see EscapeForDisplay), each line ended by a line feed; "" when Ok.
std::string DisplayLines(const Outcome& iOutcome);
} // namespace workflow
} // namespace kexstats

#endif
