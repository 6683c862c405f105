#include "driver/raster_input.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/cancel.h"

namespace {

// Waits until the input has bytes (or has ended) or the job is cancelled;
// false when cancelled. The cancel signal's handler restarts a blocked read,
// so the wait is a ppoll that takes the signal only while it sleeps: one that
// arrives just before the wait ends it as surely as one that arrives in it.
bool waitForInput(int fd) {
  sigset_t term, others;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &others);
  bool ready = false;
  while (!g_canceled) {
    pollfd want = {fd, POLLIN, 0};
    int n = ppoll(&want, 1, nullptr, &others);
    if (n > 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      ready = true;  // the read reports what went wrong
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &others, nullptr);
  return ready && !g_canceled;
}

// A read that a signal interrupts is tried again, as libcups's own reader
// does; a cancelled job reads no more and sees the end of its input.
ssize_t readSome(int fd, unsigned char* to, std::size_t bytes) {
  ssize_t n;
  do {
    if (!waitForInput(fd)) return 0;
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
