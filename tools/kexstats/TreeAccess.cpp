// Loading stats files for the commands, through the library's public interface only.
#include "TreeAccess.h"

#include "TextEscape.h"

#include <iostream>

namespace kexstats
{
TreePtr LoadTreeOrComplain(const std::string& iCommand, const std::string& iPath)
{
  std::string report;
  TreePtr tree = LoadTree(iPath, report);
  if (!tree) std::cerr << "kexstats " << iCommand << ": cannot read " << EscapeForDisplay(iPath) << " as a stats file:\n" << report;
  return tree;
}
} // namespace kexstats
