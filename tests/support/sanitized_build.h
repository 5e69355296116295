// Whether this test program is built with the address sanitizer, whose own
// memory takes no address-space limit and which runs every line many times
// slower: kSanitizedBuild, and ZELK_TEST_SANITIZED defined for #ifdef.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZELK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_TEST_SANITIZED 1
#endif
#endif

namespace zelk::test {

#ifdef ZELK_TEST_SANITIZED
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

}  // namespace zelk::test
