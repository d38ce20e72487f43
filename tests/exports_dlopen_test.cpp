// Loads the built library at run time, as a harness that only knows its file would, and
// finds the marker function by its plain C name. The program does not link the library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#ifndef KEXSTATS_LIBRARY_PATH
#error "KEXSTATS_LIBRARY_PATH must name the built library"
#endif

namespace
{
TEST(ExportsTest, MarkerIsFoundByItsPlainNameAndReturnsOne)
{
  void* library = ::dlopen(KEXSTATS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << ::dlerror();

  using Marker = int (*)();
  void* symbol = ::dlsym(library, "HALVORN_INTERNAL_KEXStatsTreeUtilities");
  ASSERT_NE(nullptr, symbol) << ::dlerror();
  Marker marker = reinterpret_cast<Marker>(symbol);
  for (int call = 0; call < 3; ++call) EXPECT_EQ(1, marker()) << "call " << call;

  EXPECT_EQ(0, ::dlclose(library)) << ::dlerror();
}
} // namespace
