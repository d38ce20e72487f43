// The foundation layer's environment lookup and path joining.
#include "KEXSystem.h"

#include <cstdlib>
#include <string>

const char* KEXGetEnv(const char* iName)
{
  // getenv needs a real string, so a null name reads as an unset variable.
  return iName ? std::getenv(iName) : nullptr;
}

int KEXMakePath(KEXUnicodeString* ioDirectory, KEXUnicodeString* iFileName)
{
  if (!ioDirectory || !iFileName) return 1;
  std::string path = ioDirectory->ConvertToChar();
  // An empty directory gets no slash: "" and "a" join to "a", not the absolute "/a".
  if (!path.empty() && path.back() != '/') path += '/';
  path += iFileName->ConvertToChar();
  *ioDirectory = path.c_str();
  return 0;
}
