// The byte form in which a checking process hands a FileStatus back to the tool's main
// process: fixed-width integers, doubles by their bits, strings with their lengths.
#ifndef KEXSTATS_TOOL_STATUS_WIRE_H
#define KEXSTATS_TOOL_STATUS_WIRE_H

#include "FileStatus.h"

#include <cstddef>
#include <string>

namespace kexstats_tool
{
// Appends the record of iStatus, tagged with iIndex, to ioWire.
void EncodeFileStatus(std::size_t iIndex, const FileStatus& iStatus, std::string& ioWire);

// Decodes the record at ioOffset of iWire and moves ioOffset past it. False, with ioOffset
// unchanged, when the bytes there do not hold one whole record (a process that stopped in the
// middle).
bool DecodeFileStatus(const std::string& iWire, std::size_t& ioOffset, std::size_t& oIndex, FileStatus& oStatus);
} // namespace kexstats_tool

#endif
