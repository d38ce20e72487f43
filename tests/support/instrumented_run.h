// Whether a test program is built with a sanitizer or runs under valgrind, for tests that scale
// their work to its cost: KEXSTATS_BUILT_WITH_ASAN for AddressSanitizer,
// KEXSTATS_BUILT_WITH_TSAN for ThreadSanitizer, KEXSTATS_RUNNING_ON_VALGRIND() at run time.
#ifndef KEXSTATS_TEST_SUPPORT_INSTRUMENTED_RUN_H
#define KEXSTATS_TEST_SUPPORT_INSTRUMENTED_RUN_H

#if defined(__SANITIZE_ADDRESS__)
#define KEXSTATS_BUILT_WITH_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define KEXSTATS_BUILT_WITH_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEXSTATS_BUILT_WITH_ASAN 1
#elif __has_feature(thread_sanitizer)
#define KEXSTATS_BUILT_WITH_TSAN 1
#endif
#endif

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KEXSTATS_RUNNING_ON_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#endif
#endif
#ifndef KEXSTATS_RUNNING_ON_VALGRIND
#define KEXSTATS_RUNNING_ON_VALGRIND() false
#endif

#endif
