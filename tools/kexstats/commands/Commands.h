// The commands of the kexstats tool. Each Define function adds its command, with its options,
// to the tool's command line and sets oRun, when the command is the one given, to what runs it:
// results on std::cout, complaints on std::cerr, an ExitStatus returned, usage mistakes thrown
// as UsageError.
#ifndef KEXSTATS_TOOL_COMMANDS_H
#define KEXSTATS_TOOL_COMMANDS_H

#include "CommandLine.h"

namespace kexstats_tool
{
void DefineShow(CLI::App& ioTool, CommandRun& oRun);
void DefineCheck(CLI::App& ioTool, CommandRun& oRun);
void DefineDiff(CLI::App& ioTool, CommandRun& oRun);
void DefineAccept(CLI::App& ioTool, CommandRun& oRun);
void DefineStatus(CLI::App& ioTool, CommandRun& oRun);
void DefineReview(CLI::App& ioTool, CommandRun& oRun);
void DefinePrune(CLI::App& ioTool, CommandRun& oRun);
void DefineReport(CLI::App& ioTool, CommandRun& oRun);
void DefineBegin(CLI::App& ioTool, CommandRun& oRun);
void DefineHistory(CLI::App& ioTool, CommandRun& oRun);
} // namespace kexstats_tool

#endif
