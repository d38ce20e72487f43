// The wire decoder's property for any bytes.
#include "StatusWireCheck.h"

#include "StatusWire.h"

namespace kexstats_tool
{
namespace
{
// One round trip, from a record without its header to a whole frame. A WireError passes through to
// the caller, which gives it a different meaning on each trip.
std::string Reencoded(const std::string& iRecord, std::size_t& oIndex)
{
  FileStatus status;
  DecodeRecord(iRecord.data(), iRecord.size(), oIndex, status);
  std::string frame;
  EncodeFrame(oIndex, status, frame);
  return frame;
}
} // namespace

std::string CheckWireRecord(const std::string& iRecord)
{
  std::string frame;
  std::size_t index = 0;
  try
  {
    frame = Reencoded(iRecord, index);
  }
  catch (const WireError&)
  {
    return std::string();
  }
  // The size is tested first, so that FrameLength has its 8 bytes to read.
  if (frame.size() < kFrameHeaderSize || FrameLength(frame.data()) != frame.size() - kFrameHeaderSize)
    return "the frame's header does not give its record's length";
  const std::string record = frame.substr(kFrameHeaderSize);
  std::size_t again = 0;
  try
  {
    // Compared with the first frame, not with iRecord, which may list a set's texts twice and
    // still decode.
    if (Reencoded(record, again) != frame) return "a decoded record does not encode to the same frame again";
  }
  catch (const WireError& iError)
  {
    return std::string("an encoded record does not decode: ") + iError.what();
  }
  return again == index ? std::string() : "the index changed on the way";
}
} // namespace kexstats_tool
