// The framed byte form in which a checking process hands a FileStatus to the tool's main
// process: each record is its byte length (8 bytes) followed by that many bytes of fields
// (fixed-width integers, doubles by their bits, texts with their lengths), so the main process
// decodes a record once, when all of it has come, whatever the sizes of its reads.
#ifndef KEXSTATS_TOOL_STATUS_WIRE_H
#define KEXSTATS_TOOL_STATUS_WIRE_H

#include "FileStatus.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kexstats_tool
{
// A record that does not decode: cut short, with bytes left over, a count or length beyond
// the record, or an enumerated field (a state, kind, view, allowance, pairing or flag) out
// of its range. what() says which.
class WireError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// The bytes of a frame's header.
constexpr std::size_t kFrameHeaderSize = 8;

// Appends the frame of iStatus, tagged with iIndex, to ioWire.
void EncodeFrame(std::size_t iIndex, const FileStatus& iStatus, std::string& ioWire);

// The length of the record that follows the header at iHeader (kFrameHeaderSize bytes).
std::uint64_t FrameLength(const char* iHeader);

// Decodes the record of iSize bytes at iRecord (a frame without its header) into oIndex and
// oStatus. Throws WireError when the bytes are not a record.
void DecodeRecord(const char* iRecord, std::size_t iSize, std::size_t& oIndex, FileStatus& oStatus);
} // namespace kexstats_tool

#endif
