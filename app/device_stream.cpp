#include "app/device_stream.h"

#include "printer/printer_output.h"

namespace {

// The engine flushes at the end of each page and of the job; 64 KiB between
// flushes keeps a long page to few device writes.
constexpr size_t kStreamBuffer = 64 * 1024;

ssize_t writeToDevice(void* cookie, const char* buffer, size_t size) {
  auto* device = static_cast<pappl_device_t*>(cookie);
  if (papplDeviceWrite(device, buffer, size) < 0) return 0;
  // stdio hands its buffer over only on a flush or when it is full; the
  // device has a buffer of its own that would otherwise hold the bytes back.
  papplDeviceFlush(device);
  return static_cast<ssize_t>(size);
}

}  // namespace

std::FILE* openDeviceStream(pappl_device_t* device) {
  cookie_io_functions_t io = {};
  io.write = writeToDevice;
  std::FILE* stream = fopencookie(device, "w", io);
  if (stream) std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  return stream;
}

PrinterStreamScope::PrinterStreamScope(std::FILE* stream) : previous_(printerOutput()) {
  setPrinterOutput(stream);
}

PrinterStreamScope::~PrinterStreamScope() { setPrinterOutput(previous_); }
