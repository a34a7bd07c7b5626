#pragma once
// Whether the test program is built with the address sanitizer: its Debug build
// runs compute-heavy cases many times slower, so they use smaller inputs there.
namespace pvpad::test {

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

}  // namespace pvpad::test
