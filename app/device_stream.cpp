#include "app/device_stream.h"

#include <stdio_ext.h>

#include <new>
#include <string_view>

#include "app/printer_write.h"
#include "printer/status_query_finder.h"

namespace {

// The engine flushes at the end of each page and of the job; 64 KiB between
// flushes keeps a long page to few device writes.
constexpr size_t kStreamBuffer = 64 * 1024;

struct DeviceCookie {
  pappl_device_t* device;
  std::size_t* queries;
  pappl_job_t* job;
  StatusQueryFinder finder;
  bool gaveUp = false;  // a stalled printer was given up: nothing more is tried
};

ssize_t writeToDevice(void* cookie, const char* buffer, size_t size) {
  auto* stream = static_cast<DeviceCookie*>(cookie);
  if (stream->gaveUp) return 0;
  if (stream->job) {
    // Each write is followed by a device flush (see below) there as well.
    if (!writeToPrinter(stream->job, stream->device, buffer, size)) {
      stream->gaveUp = true;
      return 0;
    }
  } else {
    if (papplDeviceWrite(stream->device, buffer, size) < 0) return 0;
    // stdio hands its buffer over only on a flush or when it is full; the
    // device has a buffer of its own that would otherwise hold the bytes back.
    papplDeviceFlush(stream->device);
  }
  if (stream->queries) *stream->queries += stream->finder.feed(std::string_view(buffer, size)).size();
  return static_cast<ssize_t>(size);
}

int closeCookie(void* cookie) {
  delete static_cast<DeviceCookie*>(cookie);
  return 0;
}

}  // namespace

std::FILE* openDeviceStream(pappl_device_t* device, std::size_t* queries, pappl_job_t* job) {
  auto* cookie = new (std::nothrow) DeviceCookie{device, queries, job, {}};
  if (!cookie) return nullptr;
  cookie_io_functions_t io = {};
  io.write = writeToDevice;
  io.close = closeCookie;
  std::FILE* stream = fopencookie(cookie, "w", io);
  if (!stream) {
    delete cookie;
    return nullptr;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  return stream;
}

void dropDeviceStream(std::FILE* stream) { __fpurge(stream); }
