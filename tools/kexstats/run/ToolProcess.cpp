// The tool's standard streams, its signal policy and its guard against an early exit.
#include "ToolProcess.h"

#include "KEXStatsTreeFiles.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <streambuf>

#include <fcntl.h>
#include <unistd.h>

namespace kexstats_tool
{
namespace
{
// std::cout's buffer: the tool's standard output on a descriptor that loaded code does not
// know. A failed write is sticky, so that the tool's exit status can tell of lost output.
class DescriptorOutput : public std::streambuf
{
public:
  void Open(int iDescriptor)
  {
    mDescriptor = iDescriptor;
    setp(mBuffer, mBuffer + sizeof mBuffer);
  }
  int Descriptor() const { return mDescriptor; }

protected:
  int_type overflow(int_type iByte) override
  {
    if (!WriteOut()) return traits_type::eof();
    if (!traits_type::eq_int_type(iByte, traits_type::eof())) sputc(traits_type::to_char_type(iByte));
    return traits_type::not_eof(iByte);
  }
  int sync() override { return WriteOut() ? 0 : -1; }

private:
  bool WriteOut()
  {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    if (!mFailed && pending > 0 && !kexstats::workflow::WriteAll(mDescriptor, pbase(), pending)) mFailed = true;
    setp(mBuffer, mBuffer + sizeof mBuffer);
    return !mFailed;
  }

  int mDescriptor = -1;
  bool mFailed = false;
  char mBuffer[1 << 16];
};

DescriptorOutput gOutput;
// std::cout's own buffer, given back when the tool is done: the standard streams are flushed
// once more after main, when gOutput may already be gone.
std::streambuf* gStandardBuffer = nullptr;
std::atomic<bool> gFinished{false};

void RefuseEarlyExit()
{
  if (gFinished.load()) return;
  static const char kLine[] = "kexstats: the process was ended before its work was done (a call of exit() by code of a "
                              "loaded library?); that is a failure\n";
  const ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  ::_exit(2);
}

bool IsOpen(int iDescriptor)
{
  return ::fcntl(iDescriptor, F_GETFD) >= 0;
}
} // namespace

bool TakeStandardStreams()
{
  bool outputOpen = true;
  // Opened in order, so each open takes the lowest closed descriptor: the one being mended.
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
    if (!IsOpen(descriptor))
    {
      if (descriptor == STDOUT_FILENO) outputOpen = false;
      const int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != descriptor) ::close(opened);
    }
  std::signal(SIGXFSZ, SIG_IGN);
  std::atexit(RefuseEarlyExit);
  const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (output < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
  {
    // Without a descriptor to spare the output stays where it is.
    if (output >= 0) ::close(output);
    gOutput.Open(STDOUT_FILENO);
  }
  else
    gOutput.Open(output);
  gStandardBuffer = std::cout.rdbuf(&gOutput);
  return outputOpen;
}

int OutputDescriptor()
{
  return gOutput.Descriptor();
}

void LeaveStandardOutput()
{
  std::cout.rdbuf(std::cerr.rdbuf());
  if (gOutput.Descriptor() > STDERR_FILENO) ::close(gOutput.Descriptor());
}

void FinishTool()
{
  gFinished.store(true);
  std::cout.flush();
  if (gStandardBuffer) std::cout.rdbuf(gStandardBuffer);
}
} // namespace kexstats_tool
