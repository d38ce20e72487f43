// Which sanitizer a test program is built with, for tests that scale their work to its cost:
// KEXSTATS_BUILT_WITH_ASAN for AddressSanitizer, KEXSTATS_BUILT_WITH_TSAN for ThreadSanitizer.
#ifndef KEXSTATS_TESTS_SANITIZER_BUILD_H
#define KEXSTATS_TESTS_SANITIZER_BUILD_H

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

#endif
