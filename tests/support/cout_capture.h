// A capture of std::cout, where the library prints its report lines, that also counts the
// flushes: the library must leave flushing to the program.
#ifndef KEXSTATS_TEST_SUPPORT_COUT_CAPTURE_H
#define KEXSTATS_TEST_SUPPORT_COUT_CAPTURE_H

#include <sstream>
#include <streambuf>
#include <string>

// Collects what is written to std::cout while the object lives, then gives std::cout its own
// buffer back. Captures nest; they must end in the reverse order of their start.
class CoutCapture
{
public:
  CoutCapture();
  ~CoutCapture();
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;

  std::string Text() const { return mBuffer.str(); }
  // How often std::cout was flushed (each flush reaches the buffer's sync).
  int Flushes() const { return mBuffer.syncs; }

private:
  struct CountingBuffer : std::stringbuf
  {
    int syncs = 0;
    int sync() override;
  };

  CountingBuffer mBuffer;
  std::streambuf* mSaved;
};

#endif
