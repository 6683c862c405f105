// Memory for full-page buffers: each is written from end to end right after it
// is taken, so it is laid on huge pages where the system offers them.
#pragma once

#include <cstddef>

// Huge pages of 2 MiB, as x86-64 and arm64 with 4 KiB pages have them.
constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

// malloc for a full-page buffer, freed with free(). From half a huge page up
// it starts on a huge-page boundary with a hint that its whole huge pages be
// used as such (one at least), which makes its first write fault once per
// 2 MiB instead of once per 4 KiB. Null when memory can't be had.
void* mallocPageBuffer(std::size_t bytes);

// The same, zeroed; also null when count x size overflows.
void* callocPageBuffer(std::size_t count, std::size_t size);

// Gives the memory of a buffer's bytes from keep to bytes back to the system,
// as far as whole pages of it lie there; the buffer stays allocated and is
// freed as before. Those bytes must not be read again.
void releasePageBufferTail(void* buffer, std::size_t keep, std::size_t bytes);
