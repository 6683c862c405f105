/*
 * Reads a descriptor to its end in 64 KiB blocks; after a failure the vector still holds the
 * blocks read before it.
 */
#include "document/document_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool readDocumentBytes(int fd, std::vector<unsigned char>* bytes, std::string* error) {
  bytes->clear();
  unsigned char block[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("Unable to read the document: ") + std::strerror(errno) + ".";
      return false;
    }
    if (n == 0) return true;
    // Tested before the append, so the vector never outgrows the limit; exactly 256 MiB still
    // passes.
    if (bytes->size() + static_cast<std::size_t>(n) > kMaxDocumentBytes) {
      *error = "The document is too large to print: more than " + std::to_string(kMaxDocumentBytes >> 20) + " MiB.";
      return false;
    }
    bytes->insert(bytes->end(), block, block + n);
  }
}
