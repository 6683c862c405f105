// Whether the tests are built with AddressSanitizer, whose shadow memory and
// quarantine make a process's peak memory say nothing of the program's own.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TILLPRINT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TILLPRINT_UNDER_ASAN 1
#endif
#endif
