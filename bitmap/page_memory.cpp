#include "bitmap/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void* callocPageBuffer(std::size_t count, std::size_t size) {
  void* p = std::calloc(count, size);
#ifdef MADV_HUGEPAGE
  // Only the whole pages inside the buffer: the rest of a page it shares
  // may belong to another allocation. The hint is only that; a refusal
  // leaves ordinary pages, so its result does not matter.
  if (p) {
    auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto begin = (reinterpret_cast<std::uintptr_t>(p) + pageSize - 1) / pageSize * pageSize;
    auto end = (reinterpret_cast<std::uintptr_t>(p) + count * size) / pageSize * pageSize;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#endif
  return p;
}
