#include "bitmap/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A buffer that ends this close below a huge-page boundary takes that last
// huge page whole: the few unused bytes cost less than the faults of
// ordinary pages. Further below, the end stays on ordinary pages.
constexpr std::size_t kMaxTailWaste = kHugePageBytes / 8;

}  // namespace

void* mallocPageBuffer(std::size_t bytes) {
  if (bytes < kHugePageBytes / 2) return std::malloc(bytes);

  std::size_t wholePages = bytes / kHugePageBytes;
  std::size_t tail = bytes % kHugePageBytes;
  // A buffer of less than one huge page takes one whole: otherwise it would
  // have none and fault once per 4 KiB throughout (a page of 576 x 2400 dots).
  if (tail != 0 && (wholePages == 0 || kHugePageBytes - tail <= kMaxTailWaste)) ++wholePages;
  std::size_t span = wholePages * kHugePageBytes > bytes ? wholePages * kHugePageBytes : bytes;

  void* p = nullptr;
  if (posix_memalign(&p, kHugePageBytes, span) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only a hint: where it is refused the pages are ordinary ones.
  madvise(p, wholePages * kHugePageBytes, MADV_HUGEPAGE);
#endif
  return p;
}

void* callocPageBuffer(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  std::size_t bytes = count * size;
  if (bytes < kHugePageBytes / 2) return std::calloc(count, size);
  void* p = mallocPageBuffer(bytes);
  if (p) std::memset(p, 0, bytes);
  return p;
}

void releasePageBufferTail(void* buffer, std::size_t keep, std::size_t bytes) {
  long pageSize = sysconf(_SC_PAGESIZE);
  if (!buffer || pageSize <= 0 || keep >= bytes) return;
  std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
  std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(buffer) + keep + page - 1) / page * page;
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) / page * page;
  // Only a hint to the system: where it is refused the memory stays as it was.
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}
