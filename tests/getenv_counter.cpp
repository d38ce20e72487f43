// A getenv that counts its calls per variable name and otherwise behaves as the C library's:
// it reads the process's environment, which setenv and unsetenv keep up to date.
#include "getenv_counter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr int kMaxNames = 64;
constexpr std::size_t kMaxNameLength = 63;

struct NameCount
{
  char name[kMaxNameLength + 1];
  int count;
};

// getenv may be called before any constructor runs, so the table is plain static data and
// nothing here allocates.
NameCount gCounts[kMaxNames];
int gNameCount = 0;

// The gate: a lookup of gGateName waits while gGateClosed holds.
std::atomic<const char*> gGateName{nullptr};
std::atomic<bool> gGateClosed{false};
std::atomic<bool> gGateEntered{false};

NameCount* FindOrAdd(const char* iName, bool iAdd)
{
  const std::size_t length = std::strlen(iName);
  if (length > kMaxNameLength) return nullptr;
  for (int index = 0; index < gNameCount; ++index)
  {
    if (std::strcmp(gCounts[index].name, iName) == 0) return &gCounts[index];
  }
  if (!iAdd || gNameCount == kMaxNames) return nullptr;
  NameCount& entry = gCounts[gNameCount++];
  std::memcpy(entry.name, iName, length + 1);
  entry.count = 0;
  return &entry;
}
} // namespace

extern "C" char* getenv(const char* iName) noexcept
{
  if (NameCount* entry = FindOrAdd(iName, true)) ++entry->count;
  const char* gated = gGateName.load();
  if (gated && std::strcmp(gated, iName) == 0)
  {
    gGateEntered.store(true);
    while (gGateClosed.load()) ::usleep(1000);
    gGateEntered.store(false);
  }
  const std::size_t length = std::strlen(iName);
  for (char** variable = environ; variable && *variable; ++variable)
  {
    if (std::strncmp(*variable, iName, length) == 0 && (*variable)[length] == '=') return *variable + length + 1;
  }
  return nullptr;
}

int GetenvCallCount(const char* iName)
{
  if (std::strlen(iName) > kMaxNameLength) return -1;
  const NameCount* entry = FindOrAdd(iName, false);
  if (entry) return entry->count;
  return gNameCount < kMaxNames ? 0 : -1;
}

void CloseGetenvGate(const char* iName)
{
  gGateClosed.store(true);
  gGateName.store(iName);
}

bool GetenvGateEntered() { return gGateEntered.load(); }

void ReleaseGetenvGate()
{
  gGateClosed.store(false);
  gGateName.store(nullptr);
}
