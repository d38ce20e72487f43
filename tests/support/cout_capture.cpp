// The capture of std::cout.
#include "cout_capture.h"

#include <iostream>

CoutCapture::CoutCapture() : _Saved(std::cout.rdbuf(&_Buffer)) {}

CoutCapture::~CoutCapture() { std::cout.rdbuf(_Saved); }

int CoutCapture::CountingBuffer::sync()
{
  ++syncs;
  return std::stringbuf::sync();
}
