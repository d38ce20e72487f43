// Loads the library at run time after another module has taken most of the room that the C
// library keeps for static thread-local storage of modules loaded later: the library must load
// and work all the same. The program does not link the library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#ifndef KEXSTATS_STATIC_TLS_MODULE
#error "KEXSTATS_STATIC_TLS_MODULE must name the module that takes static thread-local storage"
#endif
#ifndef KEXSTATS_LIBRARY_USER_MODULE
#error "KEXSTATS_LIBRARY_USER_MODULE must name the module that uses the library"
#endif

namespace
{
TEST(LoadAfterStaticTls, TheLibraryLoadsAndWorksOnceOthersTookTheRoomForStaticThreadStorage)
{
  void* taker = ::dlopen(KEXSTATS_STATIC_TLS_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, taker) << "the module that takes static thread-local storage did not load: " << ::dlerror();
  using Touch = char* (*)();
  Touch touch = reinterpret_cast<Touch>(::dlsym(taker, "KexstatsTouchStaticTls"));
  ASSERT_NE(nullptr, touch) << ::dlerror();
  ASSERT_NE(nullptr, touch());

  void* user = ::dlopen(KEXSTATS_LIBRARY_USER_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, user) << ::dlerror();
  using Use = int (*)();
  Use use = reinterpret_cast<Use>(::dlsym(user, "KexstatsUseLibrary"));
  ASSERT_NE(nullptr, use) << ::dlerror();
  EXPECT_EQ(1, use());
}
} // namespace
