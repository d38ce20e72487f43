// A pseudo-terminal session with the kexstats tool, through forkpty.
#include "terminal_session.h"

#include "program_run.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const pid_t child = ::forkpty(&_Terminal, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("cannot open a pseudo-terminal");
  if (child == 0)
  {
    ::execve(argvPointers[0], argvPointers.data(), envpPointers.data());
    ::_exit(127);
  }
  _Process = child;
}

TerminalSession::~TerminalSession()
{
  if (_Process > 0)
  {
    ::kill(_Process, SIGKILL);
    ::waitpid(_Process, nullptr, 0);
  }
  if (_Terminal >= 0) ::close(_Terminal);
}

bool TerminalSession::ReadSome(int iMilliseconds)
{
  pollfd watched{_Terminal, POLLIN, 0};
  const int ready = ::poll(&watched, 1, iMilliseconds);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[4096];
  const ssize_t count = ::read(_Terminal, buffer, sizeof buffer);
  // Linux gives EIO once the tool has closed its side.
  if (count <= 0) return count < 0 && errno == EINTR;
  _Shown.append(buffer, static_cast<std::size_t>(count));
  return true;
}

bool TerminalSession::WaitFor(const std::string& iText)
{
  for (int quietRounds = 0; quietRounds < 600;)
  {
    const std::string screen = Screen();
    const std::size_t found = screen.find(iText, _Seen);
    if (found != std::string::npos)
    {
      _Seen = found + iText.size();
      return true;
    }
    const std::size_t before = _Shown.size();
    if (!ReadSome(100)) return false;
    quietRounds = _Shown.size() == before ? quietRounds + 1 : 0;
  }
  return false;
}

void TerminalSession::Type(const std::string& iKeys)
{
  std::size_t written = 0;
  while (written < iKeys.size())
  {
    const ssize_t step = ::write(_Terminal, iKeys.data() + written, iKeys.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) throw std::runtime_error("cannot type at the pseudo-terminal");
    written += static_cast<std::size_t>(step);
  }
}

int TerminalSession::Finish()
{
  for (int quietRounds = 0; quietRounds < 600;)
  {
    const std::size_t before = _Shown.size();
    if (!ReadSome(100)) break;
    quietRounds = _Shown.size() == before ? quietRounds + 1 : 0;
  }
  int status = 0;
  if (_Process > 0 && ::waitpid(_Process, &status, 0) == _Process)
  {
    _Process = -1;
    _ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return _ExitStatus;
}

std::string TerminalSession::Screen() const
{
  std::string screen;
  for (std::size_t index = 0; index < _Shown.size(); ++index)
    if (!(_Shown[index] == '\r' && index + 1 < _Shown.size() && _Shown[index + 1] == '\n')) screen += _Shown[index];
  return screen;
}
