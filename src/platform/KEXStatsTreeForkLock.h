// The library's locks across fork(): a child forked while another thread of the parent held a
// lock would find it held for ever, so a fork waits for the holder and both processes get the
// lock back free.
#ifndef KEXStatsTreeForkLock_h
#define KEXStatsTreeForkLock_h

#include <mutex>
#include <pthread.h>

namespace KEXStatsTreeForkLock
{
// Takes tLock, a lock of static storage. The fork handlers are installed at its first taking,
// since load does no work; a fork then waits while any thread holds it.
template <std::mutex& tLock>
std::unique_lock<std::mutex> Take()
{
  static const bool installed =
      ::pthread_atfork([] { tLock.lock(); }, [] { tLock.unlock(); }, [] { tLock.unlock(); }) == 0;
  static_cast<void>(installed);
  return std::unique_lock<std::mutex>(tLock);
}
} // namespace KEXStatsTreeForkLock

#endif
