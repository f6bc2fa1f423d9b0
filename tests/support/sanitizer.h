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
