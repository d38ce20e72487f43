// A program's own item type for the tool's tests that misbehaves as its content says when it is
// read: "Hostile" with the content "crash" (SIGSEGV), "abort", "exit" (exit(0)), "print" (a
// printf to standard output) or "hang" (sleeps until killed, after writing its process id to a
// file in $KEXSTATS_TEST_HOSTILE_DIR when that is set). Any other content reads quietly.
#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeDataItemFactory.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
void NoteProcess()
{
  const char* const directory = std::getenv("KEXSTATS_TEST_HOSTILE_DIR");
  if (!directory) return;
  const std::string path = std::string(directory) + "/" + std::to_string(::getpid()) + ".pid";
  if (std::FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
}

class HostileItem : public KEXStatsTreeDataItem
{
public:
  const KEXString TypeName() const override { return KEXString("Hostile"); }

protected:
  unsigned char ReadItsOwnContent(const KEXString& iContent) override
  {
    mContent = iContent;
    const std::string what(static_cast<const char*>(iContent), static_cast<std::size_t>(iContent.GetLengthInChar()));
    if (what == "crash") std::raise(SIGSEGV);
    if (what == "abort") std::abort();
    if (what == "exit") std::exit(0);
    if (what == "print") std::printf("printed by a Hostile item\n");
    if (what == "hang")
    {
      NoteProcess();
      for (;;) ::pause();
    }
    return 1;
  }
  const KEXString Content() override { return mContent; }

private:
  KEXString mContent;
};

class HostileFactory : public KEXStatsTreeDataItemFactory
{
public:
  KEXStatsTreeDataItem* CreateBlankItem() const override { return new HostileItem; }

protected:
  const KEXString TypeName() const override { return KEXString("Hostile"); }
};

// Links itself into the library's registry when this library is loaded, and stays there.
const HostileFactory kHostileFactory;
} // namespace
