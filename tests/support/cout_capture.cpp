// The capture of std::cout.
#include "cout_capture.h"

#include <iostream>

// Swaps std::cout's buffer for mBuffer, which is declared before mSaved and so already
// constructed.
CoutCapture::CoutCapture() : mSaved(std::cout.rdbuf(&mBuffer)) {}

CoutCapture::~CoutCapture() { std::cout.rdbuf(mSaved); }

int CoutCapture::CountingBuffer::sync()
{
  ++syncs;
  return std::stringbuf::sync();
}
