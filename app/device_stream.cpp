#include "app/device_stream.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "app/printer_record.h"
#include "app/printer_write.h"
#include "printer/command_follower.h"
#include "printer/status_query_finder.h"

namespace {

// What the app holds of a job beyond the connection's own small buffer
// (printer_write.cpp): a cancel stops the paper after little more than this.
constexpr size_t kStreamBuffer = 8 * 1024;

struct DeviceCookie {
  pappl_device_t* device;
  std::size_t* queries;
  pappl_job_t* job;
  StatusQueryFinder finder;
  CommandFollower follower;
  std::string owed;      // what the last job on the printer left it owing, sent first
  std::size_t owedSent = 0;
  bool gaveUp = false;  // a stalled printer was given up: nothing more is tried
};

// Follows the bytes the printer took; the owed bytes lie ahead of the job's own.
void noteTaken(DeviceCookie* stream, const char* buffer, size_t size) {
  size_t owed = std::min(size, stream->owed.size() - stream->owedSent);
  stream->owedSent += owed;
  stream->follower.feed(reinterpret_cast<const unsigned char*>(buffer) + owed, size - owed);
}

ssize_t writeToDevice(void* cookie, const char* buffer, size_t size) {
  auto* stream = static_cast<DeviceCookie*>(cookie);
  if (stream->gaveUp) return 0;
  if (stream->job) {
    // Each write is followed by a device flush (see below) there as well.
    size_t sent = 0;
    bool whole = writeToPrinter(stream->job, stream->device, buffer, size, &sent);
    noteTaken(stream, buffer, sent);
    if (!whole) {
      stream->gaveUp = true;
      // The printer's command reader stands where the bytes stopped: the next
      // job brings it back to a command's start before its own first byte.
      pappl_printer_t* printer = papplJobGetPrinter(stream->job);
      if (stream->owedSent < stream->owed.size()) {
        setOwedBytes(printer, stream->owed.substr(stream->owedSent));
      } else {
        setOwedBytes(printer, stream->follower.finishingBytes());
      }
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
  auto* cookie = new (std::nothrow) DeviceCookie{device, queries, job, {}, {}, {}, 0, false};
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
  if (job) {
    cookie->owed = takeOwedBytes(papplJobGetPrinter(job));
    if (!cookie->owed.empty()) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO,
                  "The last job was broken off inside a printer command: %lu bytes finish it first.",
                  static_cast<unsigned long>(cookie->owed.size()));
      std::fwrite(cookie->owed.data(), 1, cookie->owed.size(), stream);
    }
  }
  return stream;
}
