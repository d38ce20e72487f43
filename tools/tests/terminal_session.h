// Runs the kexstats tool on a real pseudo-terminal, as a person at a terminal would: reads what
// it shows and types answers when a prompt appears; directly, or in a tmux pane.
#ifndef KEXSTATS_TOOL_TESTS_TERMINAL_SESSION_H
#define KEXSTATS_TOOL_TESTS_TERMINAL_SESSION_H

#include <map>
#include <string>
#include <vector>

class TerminalSession
{
public:
  // Starts the tool with iArguments on a new pseudo-terminal (its standard input, output and
  // error), in the environment of ChildEnvironment(iEnvironment).
  TerminalSession(const std::vector<std::string>& iArguments, const std::map<std::string, std::string>& iEnvironment);
  // Kills the tool if it still runs, and waits for it.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads until iText shows after everything that the earlier calls waited for; false when the
  // tool ends first or shows nothing new for a minute (a hang, not a matter of speed).
  bool WaitFor(const std::string& iText);
  // Types iKeys at the terminal.
  void Type(const std::string& iKeys);
  // Reads the rest of the output and waits for the tool to end; its exit code, or -1 when it
  // did not exit normally.
  int Finish();
  // Everything the terminal showed so far, with the terminal's carriage returns before line
  // feeds taken out.
  std::string Screen() const;

private:
  // Reads what is there within iMilliseconds; false at the end of the output.
  bool ReadSome(int iMilliseconds);

  int mTerminal = -1;
  int mProcess = -1;
  std::string mShown;
  std::size_t mSeen = 0;
  int mExitStatus = -1;
};

// A tmux session running a shell command in a detached pane of its own server, as a person's
// terminal runs it: keys typed into the pane, its screen read back. Ends the server when it goes.
class TmuxSession
{
public:
  explicit TmuxSession(const std::string& iCommand);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  void Keys(const std::string& iKeys);
  // The pane's screen and the 200 lines above it; a pane's lines come without their trailing
  // blanks.
  std::string Screen();
  // Waits until the screen shows iText; false after a minute without it (a hang).
  bool WaitFor(const std::string& iText);
  static bool Available();

private:
  int Tmux(const std::string& iArguments);
  std::string Output(const std::string& iArguments);
  std::string mSocket;
};

#endif
