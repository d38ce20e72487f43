// Runs part of a GoogleTest test in a forked child process, so that the library's settings start
// unread there whatever the other tests of the same program have looked up.
#ifndef KEXSTATS_TEST_SUPPORT_CHILD_PROCESS_H
#define KEXSTATS_TEST_SUPPORT_CHILD_PROCESS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

// Runs iBody in a forked child and expects it to finish without a failed assertion. The
// child's failures are printed by the child itself; here they show as a failed exit status.
// The calling process must never look up a setting itself, or its children would inherit
// the cached values.
inline void RunInChildProcess(const std::function<void()>& iBody)
{
  // Whatever is still buffered would otherwise be written by both processes.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(-1, child) << "fork failed";
  if (child == 0)
  {
    iBody();
    std::cout.flush();
    // exit, not _exit: the leak checker of a sanitizer build runs at exit in the child too.
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child process failed (its messages are above), wait status " << status;
}

// Sets the variable to iValue, or removes it when iValue is null.
inline void SetOrUnsetEnv(const char* iName, const char* iValue)
{
  if (iValue)
    ::setenv(iName, iValue, 1);
  else
    ::unsetenv(iName);
}

#endif
