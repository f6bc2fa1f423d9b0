#pragma once
// TW_ADDRESS_SANITIZER is defined where the test is built with
// AddressSanitizer: GCC announces it with a macro of its own, clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ADDRESS_SANITIZER 1
#endif
#endif

namespace tw_test {

// What a load refused "at once" may take on a busy machine: well within the
// two seconds of processor time a spinning reader has before it is stopped;
// the sanitizers make every load several times slower.
#if defined(TW_ADDRESS_SANITIZER)
constexpr long at_once_ms = 4000;
#else
constexpr long at_once_ms = 1000;
#endif

} // namespace tw_test
