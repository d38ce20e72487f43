// The review command: on a terminal, each differing or new stats file in turn with its
// differences, accepted, skipped or shown whole as the person at the terminal decides.
#include "CommandLine.h"
#include "Commands.h"
#include "FileReading.h"
#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreePromotion.h"
#include "KEXStatsTreeStatsFile.h"
#include "KEXStatsTreeTextEscape.h"
#include "Outline.h"
#include "RunOptions.h"
#include "RunStatus.h"
#include "StatusReports.h"
#include "ToolProcess.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace kexstats_tool
{
namespace
{
namespace workflow = kexstats::workflow;
using KEXStatsTreeTextEscape::EscapeForDisplay;

const CommandHelp kReviewHelp = {
  "on a terminal: each differing or new file, to accept or skip", "[options]",
  "Goes through every differing or new stats file of the run (see kexstats status) on the\n"
  "terminal: shows its differences (a new file's content), those let through with the rule\n"
  "that did, and asks what to do, each answer one key with no Enter:\n"
  "  a  accept: promote the current file to the baseline (atomically; a file that is not\n"
  "     complete, such as one cut short or with CRLF line ends, is refused with the reason)\n"
  "  s  skip it\n"
  "  v  view the whole current file, then ask again\n"
  "  q  quit; the files not reached are left as they are\n"
  "With --max-rel X (and --max-abs Y) one more key bounds what goes in (see kexstats accept):\n"
  "  b  accept this file and every later one whose every difference is a number within the\n"
  "     bound without asking; the others are still asked about\n"
  "It needs a terminal for its input and output; elsewhere use kexstats accept.\n",
  "Exit status: 0 when the review ends (all seen or quit), 2 when an accepted file could\n"
  "not be promoted, a directory cannot be listed, there is no terminal, or for a usage\n"
  "error.\n"};

enum class Answer
{
  Accept,
  AcceptWithinBound,
  Skip,
  View,
  Quit
};

// The terminal of standard input answering on single keys while this lives: no line editing
// and no echo; the terminal's settings are put back at its end, and by a signal that ends the
// process (Ctrl-C stays Ctrl-C).
class SingleKeys
{
public:
  // When the settings cannot be read, nothing is changed and mSet stays false, so the destructor
  // does not write back settings that were never saved.
  SingleKeys()
  {
    if (::tcgetattr(STDIN_FILENO, &sSaved) != 0) return;
    termios keys = sSaved;
    // Without ICANON a key arrives at once and not after Enter; without ECHO the terminal does not
    // print it, so Ask shows it itself. ISIG is left as it was, which is what lets Ctrl-C go on
    // raising its signal.
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // A read waits without a time limit until there is one byte.
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    // The handlers are set after sSaved is filled and before the mode changes. In the other order
    // a signal in between would either leave the terminal without echo or put back settings that
    // were not yet read.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, PutBackAndEnd);
    mSet = ::tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  }
  ~SingleKeys()
  {
    if (mSet) ::tcsetattr(STDIN_FILENO, TCSANOW, &sSaved);
  }
  SingleKeys(const SingleKeys&) = delete;
  SingleKeys& operator=(const SingleKeys&) = delete;

private:
  // Puts the default action back and raises the signal again, so the process ends by that signal
  // and its parent sees so, as if there had been no handler.
  static void PutBackAndEnd(int iSignal)
  {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sSaved);
    std::signal(iSignal, SIG_DFL);
    std::raise(iSignal);
  }
  // Static because a signal handler gets just the signal's number and has no object to ask. There
  // can thus be one saved state for the process, and two SingleKeys alive at once would overwrite
  // it.
  static termios sSaved;
  bool mSet = false;
};
termios SingleKeys::sSaved;

// Asks until a known key comes, which is shown after the prompt; Quit at the end of the input
// (Ctrl-D). A line feed alone asks nothing again. iBound: the bound's words when b may be
// answered, else "".
Answer Ask(const std::string& iBound)
{
  // b is named in the prompt only when there is a bound, in step with the switch below, which
  // refuses b without one.
  const std::string prompt = iBound.empty() ? "accept (a), skip (s), view the whole file (v), quit (q)? "
                                            : "accept (a), accept all within " + iBound +
                                                " from here (b), skip (s), view the whole file (v), quit (q)? ";
  std::cout << prompt << std::flush;
  for (;;)
  {
    char key = 0;
    // Reads the descriptor directly, one byte at a time, so nothing is held back in a stream's
    // buffer; keys typed ahead stay in the terminal's queue and answer the next question.
    const ssize_t got = ::read(STDIN_FILENO, &key, 1);
    // A signal that was handled while waiting is not the end of the input, so the read is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    // With line editing off, Ctrl-D does not end the input but arrives as the byte 4, so it is
    // tested for beside a real end or a read error. All three quit, since asking again could loop
    // forever on a closed terminal.
    if (got <= 0 || key == '\x04')
    {
      std::cout << '\n';
      return Answer::Quit;
    }
    if (key == '\n' || key == '\r') continue;
    // The key is escaped because it may be a control byte, such as the first one of an arrow key's
    // sequence, which would otherwise act on the terminal.
    std::cout << EscapeForDisplay(std::string(1, key)) << '\n';
    switch (key)
    {
    case 'a': return Answer::Accept;
    case 'b':
      // Leaves the switch, not the loop: without a bound b gets the "please answer" line like any
      // unknown key.
      if (iBound.empty()) break;
      return Answer::AcceptWithinBound;
    case 's': return Answer::Skip;
    case 'v': return Answer::View;
    case 'q': return Answer::Quit;
    default: break;
    }
    std::cout << (iBound.empty() ? "please answer a, s, v or q\n" : "please answer a, b, s, v or q\n") << prompt << std::flush;
  }
}

// Reads the file again from the disk, so it shows what the file holds now, which may not be what
// the check saw. A file that no longer reads is reported, and the review goes on.
void ShowWhole(const FileStatus& iFile)
{
  workflow::StatsFile file;
  const workflow::Outcome read = workflow::ReadStatsFile(iFile.currentPath, file);
  if (read.Ok())
    PrintOutline(*file.tree, std::cout);
  else
    std::cout << "cannot read " << EscapeForDisplay(iFile.currentPath) << " again:\n" << workflow::DisplayLines(read);
}

// Promotes the current file, as accept does for its variant; false, after saying why, when it
// was refused or failed.
bool AcceptFile(const FileStatus& iFile, const StatusOptions& iOptions, const RunSettings& iSettings)
{
  // Two steps: StageFor prepares the new baseline and can refuse the file, and Commit, called only
  // when staging succeeded, puts it in place. Either failure ends in the same message.
  workflow::Promotion promotion;
  workflow::Outcome promoted = promotion.StageFor(iFile.currentPath, iOptions.baselineDirectory, iFile.name,
                                                  VariantToWrite(iSettings, iFile.variant));
  if (promoted.Ok()) promoted = promotion.Commit();
  if (!promoted.Ok())
  {
    std::cout << "not accepted: " << workflow::DisplayLines(promoted) << EscapeForDisplay(promotion.BaselinePath())
              << " is left as it was\n";
    return false;
  }
  std::cout << "accepted " << EscapeForDisplay(iFile.name) << " -> " << EscapeForDisplay(promotion.BaselinePath());
  if (!promotion.VariantRemoved().empty())
    std::cout << " (" << EscapeForDisplay(promotion.VariantRemoved()) << " removed: the generic baseline holds the same)";
  std::cout << '\n';
  return true;
}

// iPosition counts from 1 among the files offered, not among all files of the run. A differing
// file is shown by its differences; a new one has no baseline to differ from, so its whole content
// follows.
void Present(const FileStatus& iFile, std::size_t iPosition, std::size_t iCount)
{
  std::cout << "\n[" << iPosition << "/" << iCount << "] " << FileStateName(iFile.state) << ' ' << EscapeForDisplay(iFile.name)
            << ": " << EscapeForDisplay(iFile.reason) << '\n';
  if (!iFile.baselineVariant.empty()) std::cout << "  baseline: the variant " << EscapeForDisplay(iFile.baselineVariant) << '\n';
  for (const std::string& warning : iFile.warnings) std::cout << "  warning: " << EscapeForDisplay(warning) << '\n';
  if (!iFile.note.empty()) std::cout << "  note: " << EscapeForDisplay(iFile.note) << '\n';
  std::cout << DifferenceReport(iFile);
  if (iFile.state != FileState::New) return;
  std::cout << "there is no baseline yet; the current file:\n";
  ShowWhole(iFile);
}

// The files of the run that review does not offer, by state ("; not offered (see kexstats
// status): 2 stale, 5 not in this run"); "" when there is none.
std::string NotOffered(const RunSummary& iRun)
{
  std::string counts;
  // Goes through the states by their number, so it relies on them being numbered from 0 without
  // gaps, and on iRun.counts being indexed by the same numbers.
  for (int index = 0; index < kFileStateCount; ++index)
  {
    const FileState state = static_cast<FileState>(index);
    // Matching files need no decision and are not mentioned; differing and new ones are the files
    // that the review does offer. Whatever else has a count above 0 is listed.
    if (state == FileState::Match || state == FileState::Differ || state == FileState::New || iRun.counts[index] == 0) continue;
    counts += (counts.empty() ? "" : ", ") + std::to_string(iRun.counts[index]) + " " + FileStateName(state);
  }
  return counts.empty() ? counts : "; not offered (see kexstats status): " + counts;
}

int Review(const RunSettings& iSettings)
{
  const StatusOptions options = StatusOptionsOf(iSettings);
  // Both ends must be a terminal: the input for single keys, the output so that the differences
  // are seen before the answer. It is asked before LookAtRun, so without a terminal no file is
  // checked in vain.
  if (!::isatty(STDIN_FILENO) || !::isatty(OutputDescriptor()))
  {
    std::cerr << "kexstats review: needs a terminal to ask about each file; without one, see the files with "
                 "kexstats status and promote them with kexstats accept NAME...\n";
    return kExitTrouble;
  }
  RunStatus run;
  const std::string error = LookAtRun(options, run);
  if (!error.empty())
  {
    Complain("review", error);
    return kExitTrouble;
  }
  // Must count the same states as the loop below lets through, or the "[2/5]" positions and the
  // number of files not reviewed would be wrong.
  const std::size_t count = static_cast<std::size_t>(run.Count(FileState::Differ) + run.Count(FileState::New));
  // Empty when no bound was given; Ask and the closing line take the empty text as the sign to
  // leave out everything about the bound.
  const std::string bound = options.bound.given ? BoundText(options.bound) : std::string();
  // Lives until the function returns, so the terminal answers on single keys through the whole
  // review and gets its settings back on each way out from here.
  const SingleKeys keys;
  std::size_t position = 0, accepted = 0, skipped = 0, acceptedWithin = 0;
  bool failed = false, quit = false, acceptWithin = false;
  for (const FileStatus& file : run.files)
  {
    if (quit || (file.state != FileState::Differ && file.state != FileState::New)) continue;
    ++position;
    const bool within = options.bound.given && BeyondBoundReason(file).empty();
    // After b was answered once, files within the bound go in without a question. A refused one
    // sets failed and is not asked about again; files beyond the bound go on to the question
    // below.
    if (acceptWithin && within)
    {
      std::cout << "\n[" << position << "/" << count << "] within " << bound << ": ";
      const bool done = AcceptFile(file, options, iSettings);
      accepted += done;
      acceptedWithin += done;
      failed = failed || !done;
      continue;
    }
    Present(file, position, count);
    Answer answer = Ask(bound);
    // Asks until an answer settles this file. Viewing does not settle it, and neither does b on a
    // file beyond the bound: that switches on acceptWithin for the later files, while this file
    // still needs an answer of its own.
    for (;; answer = Ask(bound))
    {
      if (answer == Answer::View)
        ShowWhole(file);
      else if (answer == Answer::AcceptWithinBound && !within)
      {
        acceptWithin = true;
        std::cout << "not within " << bound << ": " << BeyondBoundReason(file) << "\nthe later files within it will be accepted\n";
      }
      else
        break;
    }
    // b gets out of the loop above only for a file within the bound, so from here on it means an
    // accept that also turns on acceptWithin for the rest.
    const bool bounded = answer == Answer::AcceptWithinBound;
    acceptWithin = acceptWithin || bounded;
    if (answer == Answer::Quit)
    {
      quit = true;
      // The file on which the person quits was shown but not decided, so it counts as not
      // reviewed. Quitting at the third of 5 files brings position back to 2, and the closing line
      // says 3 not reviewed.
      --position;
    }
    else if (answer == Answer::Skip)
      ++skipped;
    else if (AcceptFile(file, options, iSettings))
    {
      ++accepted;
      if (bounded) ++acceptedWithin;
    }
    else
      failed = true;
  }
  std::cout << "kexstats review: " << accepted << " accepted"
            << (bound.empty() ? std::string() : " (" + std::to_string(acceptedWithin) + " within " + bound + ")") << ", "
            << skipped << " skipped, " << count - position << " not reviewed" << NotOffered(run) << '\n';
  // One failed promotion is enough for exit status 2, even when later ones succeeded. Skipping and
  // quitting are decisions of the person, not failures.
  return failed ? kExitTrouble : kExitSuccess;
}
} // namespace

void DefineReview(CLI::App& ioTool, CommandRun& oRun)
{
  struct Settings
  {
    RunSettings run;
    Words arguments;
  };
  // Shared with the lambda, which runs after this function has returned and still needs the
  // settings.
  const auto settings = std::make_shared<Settings>();
  CLI::App& command = AddCommand(ioTool, "review", kReviewHelp, settings->arguments);
  AddRunOptions(command, settings->run);
  AddBoundOptions(command, settings->run);
  WhenGiven(command, oRun, [settings] {
    RequireArguments(settings->arguments, 0, "");
    return Review(settings->run);
  });
}
} // namespace kexstats_tool
