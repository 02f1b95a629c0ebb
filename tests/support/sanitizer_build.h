// Whether this build runs under a sanitizer (AddressSanitizer or
// ThreadSanitizer): the long tests then use smaller counts, and valgrind
// is not run on a sanitized binary.
#pragma once

namespace grovan::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SANITIZED_BUILD = true;
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif

}  // namespace grovan::testing
