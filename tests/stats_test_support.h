// Test support for stats files and report lines: a scratch directory with byte-exact file
// access, byte-exact conversions of KEXStrings, and a capture of std::cout that also notices
// any flush.
#ifndef KEXSTATS_TESTS_STATS_TEST_SUPPORT_H
#define KEXSTATS_TESTS_STATS_TEST_SUPPORT_H

#include "KEXString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// Every byte of the text, NUL bytes included.
inline std::string Bytes(const KEXString& iText)
{
  std::string bytes;
  for (int index = 0; index < iText.GetLengthInChar(); ++index) bytes += static_cast<char>(iText[index]);
  return bytes;
}

// Built byte by byte: a KEXString made from a const char* would stop at the first NUL.
inline KEXString ToKEXString(const std::string& iBytes)
{
  KEXString text;
  for (char byte : iBytes) text += KEXChar(byte);
  return text;
}

// A new empty directory under the test temporary directory, removed with its contents when
// the object is destroyed.
class ScratchDir
{
public:
  ScratchDir()
  {
    std::string pattern = ::testing::TempDir() + "kexstats-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data())) _Path = buffer.data();
    EXPECT_FALSE(_Path.empty()) << "could not create a directory from " << pattern;
  }
  ~ScratchDir()
  {
    std::error_code ignored;
    if (!_Path.empty()) std::filesystem::remove_all(_Path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return _Path; }
  // The path of iName inside the directory.
  std::string File(const std::string& iName) const { return _Path + "/" + iName; }

private:
  std::string _Path;
};

// Creates or replaces the file with exactly these bytes.
inline void WriteBytes(const std::string& iPath, const std::string& iBytes)
{
  std::ofstream out(iPath, std::ios::binary | std::ios::trunc);
  out.write(iBytes.data(), static_cast<std::streamsize>(iBytes.size()));
  ASSERT_TRUE(out.good()) << "could not write " << iPath;
}

// Every byte of the file; empty when it cannot be read.
inline std::string ReadBytes(const std::string& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Collects what is written to std::cout while the object lives. A flush of std::cout reaches
// the buffer's sync, which is counted: the library must leave flushing to the program.
class CoutCapture
{
public:
  CoutCapture() : _Saved(std::cout.rdbuf(&_Buffer)) {}
  ~CoutCapture() { std::cout.rdbuf(_Saved); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;

  std::string Text() const { return _Buffer.str(); }
  int Flushes() const { return _Buffer.syncs; }

private:
  struct CountingBuffer : std::stringbuf
  {
    int syncs = 0;
    int sync() override
    {
      ++syncs;
      return std::stringbuf::sync();
    }
  };

  CountingBuffer _Buffer;
  std::streambuf* _Saved;
};

// The report lines as the library prints them: the prefix before each text, a line feed
// after it.
inline std::string ReportLines(const std::vector<std::string>& iTexts)
{
  std::string lines;
  for (const std::string& text : iTexts) lines += "[PQS Stats Baseline Check Error]: " + text + "\n";
  return lines;
}

#endif
