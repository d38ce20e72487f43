// Capture of the report lines that the library prints on std::cout.
#include "KEXStatsTreeReportCapture.h"

#include <iostream>
#include <streambuf>

namespace kexstats
{
namespace workflow
{
namespace
{
// While it lives, takes what is written to std::cout and keeps it as lines.
class ReportCapture : public std::streambuf
{
public:
  ReportCapture() : mSaved(std::cout.rdbuf(this)) {}
  ~ReportCapture() override { std::cout.rdbuf(mSaved); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // The lines ended so far, then any unended rest.
  std::vector<std::string> Lines()
  {
    if (!mPending.empty()) mLines.push_back(mPending);
    mPending.clear();
    return std::move(mLines);
  }

protected:
  std::streamsize xsputn(const char* iText, std::streamsize iCount) override
  {
    mPending.append(iText, static_cast<std::size_t>(iCount));
    if (!mPending.empty() && mPending.back() == '\n')
    {
      mPending.pop_back();
      mLines.push_back(std::move(mPending));
      mPending.clear();
    }
    return iCount;
  }

  int_type overflow(int_type iByte) override
  {
    if (traits_type::eq_int_type(iByte, traits_type::eof())) return traits_type::not_eof(iByte);
    const char byte = traits_type::to_char_type(iByte);
    xsputn(&byte, 1);
    return iByte;
  }

private:
  std::vector<std::string> mLines;
  std::string mPending;
  std::streambuf* mSaved;
};
} // namespace

std::vector<std::string> CaptureReportLines(const std::function<void()>& iAction)
{
  ReportCapture capture;
  iAction();
  return capture.Lines();
}
} // namespace workflow
} // namespace kexstats
