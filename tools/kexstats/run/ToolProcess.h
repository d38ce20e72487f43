// What the tool's process does before any command runs, and its checking processes after they
// are forked: descriptors 0 to 2 open, the tool's output on a descriptor of its own so that
// code of a loaded library that prints to descriptor 1 reaches standard error instead, one
// signal policy for every file the tool writes, and an early exit made a failure.
#ifndef KEXSTATS_TOOL_TOOL_PROCESS_H
#define KEXSTATS_TOOL_TOOL_PROCESS_H

namespace kexstats_tool
{
// Called first in main. Opens /dev/null on any of descriptors 0 to 2 that is closed, so that
// no file the tool opens later takes its place; moves standard output to a descriptor of its
// own, which std::cout then writes to (buffered; a failed write shows in std::cout's state),
// and points descriptor 1 at standard error, where a loaded library's printf lands; ignores
// SIGXFSZ, so that a write past a file-size limit fails with EFBIG and is reported and cleaned
// up after; and makes an exit before FinishTool (a loaded library's exit(0)) end the process
// with status 2 and a line on standard error. False when standard output was closed: the tool
// must fail then, since nothing it prints would reach anyone.
bool TakeStandardStreams();

// The descriptor of the tool's standard output (see TakeStandardStreams), for a terminal check.
int OutputDescriptor();

// In a checking process right after its fork: it never writes to the tool's standard output
// (its descriptor is closed, std::cout writes to standard error), and an exit before it is
// done fails as in the tool.
void LeaveStandardOutput();

// Says that the tool's work is done: an exit from now on is the tool's own. std::cout, flushed
// (call it after the last check of its state), gets its own buffer back.
void FinishTool();
} // namespace kexstats_tool

#endif
