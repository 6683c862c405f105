#include "driver/raster_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A read that a signal interrupts is tried again, as libcups's own reader does.
ssize_t readSome(int fd, unsigned char* to, std::size_t bytes) {
  ssize_t n;
  do {
    n = read(fd, to, bytes);
  } while (n < 0 && (errno == EINTR || errno == EAGAIN));
  return n;
}

// libcups's read callback: up to bytes bytes, 0 at the end of the input, -1 on an error.
ssize_t readBuffered(void* ctx, unsigned char* buffer, std::size_t bytes) {
  RasterInput* input = static_cast<RasterInput*>(ctx);
  if (input->begin == input->end) {
    // A request as large as the block gains nothing from a copy through it.
    if (bytes >= kRasterInputBlock) return readSome(input->fd, buffer, bytes);
    ssize_t n = readSome(input->fd, input->block, kRasterInputBlock);
    if (n <= 0) return n;
    input->begin = 0;
    input->end = static_cast<std::size_t>(n);
  }
  std::size_t n = input->end - input->begin;
  if (n > bytes) n = bytes;
  std::memcpy(buffer, input->block + input->begin, n);
  input->begin += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

cups_raster_t* openBufferedRaster(RasterInput* input, int fd) {
  input->fd = fd;
  input->begin = input->end = 0;
  return cupsRasterOpenIO(readBuffered, input, CUPS_RASTER_READ);
}
