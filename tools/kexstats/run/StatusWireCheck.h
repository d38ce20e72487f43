// The property that every byte string holds against the worker wire's decoder, shared by its
// fuzz target and the replay of that target's corpus.
#ifndef KEXSTATS_TOOL_STATUS_WIRE_CHECK_H
#define KEXSTATS_TOOL_STATUS_WIRE_CHECK_H

#include <string>

namespace kexstats_tool
{
// Decodes iRecord as a record; bytes that are no record must give a WireError and nothing
// else. A record that decodes must encode to a frame whose record decodes to what encodes to
// that same frame again (a decoded record is a fixed point of encoding). Returns "" when all
// holds, else what failed.
std::string CheckWireRecord(const std::string& iRecord);
} // namespace kexstats_tool

#endif
