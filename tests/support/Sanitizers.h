// What tests cannot measure under the address sanitizer: it keeps freed memory in quarantine and
// adds its own, so a process's peak memory says nothing about the program's.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool PeakMemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool PeakMemoryIsMeasurable = false;
#else
inline constexpr bool PeakMemoryIsMeasurable = true;
#endif
#else
inline constexpr bool PeakMemoryIsMeasurable = true;
#endif
