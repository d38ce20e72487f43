// A pseudo-terminal session with the kexstats tool, through forkpty, and a tmux session.
#include "terminal_session.h"

#include "program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives the tool, or a shell command in a tmux pane, and collects what the terminal shows. The
// direct session forks the tool onto a pseudo-terminal; ReadSome appends its raw bytes to mShown,
// Screen tidies them, and WaitFor searches that text from mSeen on, so successive waits match in
// order. Wait for a prompt before typing its answer, and call Finish last for the exit code. The
// tmux session keeps no output: its calls run the tmux command on a socket named after this
// process.
TerminalSession::TerminalSession(const std::vector<std::string>& iArguments,
                                 const std::map<std::string, std::string>& iEnvironment)
{
  std::vector<std::string> argv{KEXSTATS_TOOL_PATH};
  argv.insert(argv.end(), iArguments.begin(), iArguments.end());
  std::vector<std::string> envp = ChildEnvironment(iEnvironment);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 200;
  const pid_t child = ::forkpty(&mTerminal, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("cannot open a pseudo-terminal");
  if (child == 0)
  {
    ::execve(argvPointers[0], argvPointers.data(), envpPointers.data());
    ::_exit(127);
  }
  mProcess = child;
}

TerminalSession::~TerminalSession()
{
  // Finish sets mProcess to -1 once it has reaped the tool; without this guard, kill would get -1
  // and signal every process this user may signal.
  if (mProcess > 0)
  {
    ::kill(mProcess, SIGKILL);
    ::waitpid(mProcess, nullptr, 0);
  }
  if (mTerminal >= 0) ::close(mTerminal);
}

bool TerminalSession::ReadSome(int iMilliseconds)
{
  pollfd watched{mTerminal, POLLIN, 0};
  const int ready = ::poll(&watched, 1, iMilliseconds);
  if (ready < 0) return errno == EINTR;
  // Silence is not the end: true with mShown unchanged is what WaitFor and Finish count as a quiet
  // round.
  if (ready == 0) return true;
  char buffer[4096];
  const ssize_t count = ::read(mTerminal, buffer, sizeof buffer);
  // Linux gives EIO once the tool has closed its side.
  if (count <= 0) return count < 0 && errno == EINTR;
  mShown.append(buffer, static_cast<std::size_t>(count));
  return true;
}

bool TerminalSession::WaitFor(const std::string& iText)
{
  // 600 rounds of up to 100 ms make a minute of silence; new output resets the count, so a slow
  // tool that keeps writing is not given up.
  for (int quietRounds = 0; quietRounds < 600;)
  {
    const std::string screen = Screen();
    const std::size_t found = screen.find(iText, mSeen);
    if (found != std::string::npos)
    {
      // An offset into Screen()'s text, not into mShown: with "a\r\nb" shown, finding "b" sets it
      // to 3, not 4.
      mSeen = found + iText.size();
      return true;
    }
    const std::size_t before = mShown.size();
    if (!ReadSome(100)) return false;
    quietRounds = mShown.size() == before ? quietRounds + 1 : 0;
  }
  return false;
}

void TerminalSession::Type(const std::string& iKeys)
{
  std::size_t written = 0;
  while (written < iKeys.size())
  {
    const ssize_t step = ::write(mTerminal, iKeys.data() + written, iKeys.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) throw std::runtime_error("cannot type at the pseudo-terminal");
    written += static_cast<std::size_t>(step);
  }
}

int TerminalSession::Finish()
{
  for (int quietRounds = 0; quietRounds < 600;)
  {
    const std::size_t before = mShown.size();
    if (!ReadSome(100)) break;
    quietRounds = mShown.size() == before ? quietRounds + 1 : 0;
  }
  int status = 0;
  if (mProcess > 0 && ::waitpid(mProcess, &status, 0) == mProcess)
  {
    mProcess = -1;
    // A tool ended by a signal has no exit code and gives -1; the value is kept, so a second call
    // returns it again.
    mExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return mExitStatus;
}

std::string TerminalSession::Screen() const
{
  std::string screen;
  for (std::size_t index = 0; index < mShown.size(); ++index)
    if (!(mShown[index] == '\r' && index + 1 < mShown.size() && mShown[index + 1] == '\n')) screen += mShown[index];
  return screen;
}

namespace
{
std::string Quoted(const std::string& iText)
{
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // one and reopens it: it's becomes 'it'\''s'.
  for (char c : iText) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
} // namespace

TmuxSession::TmuxSession(const std::string& iCommand) : mSocket("kexstats-" + std::to_string(::getpid()))
{
  Tmux("new-session -d -x 160 -y 60 " + Quoted(iCommand));
}

TmuxSession::~TmuxSession()
{
  Tmux("kill-server");
}

void TmuxSession::Keys(const std::string& iKeys)
{
  // With -l tmux types the text literally, so "Enter" arrives as five letters, not as the key.
  Tmux("send-keys -l " + Quoted(iKeys));
}

std::string TmuxSession::Screen()
{
  return Output("capture-pane -p -S -200");
}

bool TmuxSession::WaitFor(const std::string& iText)
{
  for (int round = 0; round < 600; ++round)
  {
    // Searches the whole capture each time, so text shown before the call matches too, unlike in
    // TerminalSession::WaitFor.
    if (Screen().find(iText) != std::string::npos) return true;
    ::usleep(100000);
  }
  return false;
}

bool TmuxSession::Available()
{
  return std::system("command -v tmux > /dev/null 2>&1") == 0;
}

int TmuxSession::Tmux(const std::string& iArguments)
{
  return std::system(("tmux -L " + mSocket + " " + iArguments + " > /dev/null 2>&1").c_str());
}

std::string TmuxSession::Output(const std::string& iArguments)
{
  std::string text;
  FILE* pipe = ::popen(("tmux -L " + mSocket + " " + iArguments + " 2>/dev/null").c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  ::pclose(pipe);
  return text;
}
