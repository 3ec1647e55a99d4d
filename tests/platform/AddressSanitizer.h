// Whether this test program runs under AddressSanitizer, which reserves terabytes of address
// space for its own books: an address-space limit (RLIMIT_AS) stops such a program at once, so
// the tests that set one skip themselves there.
#pragma once

namespace quorvane::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace quorvane::testing
