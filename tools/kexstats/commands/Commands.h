// The commands of the kexstats tool. Each takes the words after its name, prints its results on
// std::cout and its complaints on std::cerr, and returns an ExitStatus. Usage mistakes are
// thrown as UsageError.
#ifndef KEXSTATS_TOOL_COMMANDS_H
#define KEXSTATS_TOOL_COMMANDS_H

#include <string>
#include <vector>

namespace kexstats_tool
{
using Words = std::vector<std::string>;

int RunShow(const Words& iArguments);
int RunCheck(const Words& iArguments);
int RunDiff(const Words& iArguments);
int RunAccept(const Words& iArguments);
int RunStatusCommand(const Words& iArguments);
int RunReview(const Words& iArguments);
int RunPrune(const Words& iArguments);
int RunReport(const Words& iArguments);
} // namespace kexstats_tool

#endif
