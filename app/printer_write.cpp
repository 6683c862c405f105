#include "app/printer_write.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/pappl_fixes/server_stop.h"

namespace {

// Small enough that a connection the poll finds writable takes it without
// waiting, so each write returns and the job can look at its state again.
constexpr std::size_t kChunk = 4096;
constexpr int kPollMilliseconds = 100;

// PAPPL 1.3.1 neither gives a device's descriptor nor bounds a write: a
// network printer that stops reading holds its job in write() until it reads
// again. Its socket device's data begins with the connection's descriptor,
// which is taken from there to wait on with poll() before each write; the
// bytes themselves still go through the device. It is trusted only as a
// connected TCP socket, so another kind of device (USB) writes as before,
// without giving up; the server's stop limit still ends the process then.
// The device URI is not looked at: PAPPL locks the printer for it, and a
// second run of the job may hold that lock while it waits for this one.
int deviceSocket(pappl_device_t* device) {
  void* data = papplDeviceGetData(device);
  if (!data) return -1;
  int fd = -1;
  std::memcpy(&fd, data, sizeof fd);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return -1;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return -1;
  sockaddr_storage peer = {};
  length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return -1;
  return peer.ss_family == AF_INET || peer.ss_family == AF_INET6 ? fd : -1;
}

// Why the job stops waiting for a printer that has taken nothing for
// `stalled` ms since it was cancelled or the server began to stop.
const char* reasonToGiveUp(pappl_job_t* job, int stalled) {
  if (stalled >= kStoppingStallSeconds * 1000 && serverStopping(papplPrinterGetSystem(papplJobGetPrinter(job))))
    return "the server stops";
  if (stalled >= kCanceledStallSeconds * 1000 && papplJobIsCanceled(job)) return "the job was cancelled";
  return nullptr;
}

// A job that may still print waits for its printer as long as it takes.
bool mayWait(pappl_job_t* job) {
  return !papplJobIsCanceled(job) && !serverStopping(papplPrinterGetSystem(papplJobGetPrinter(job)));
}

}  // namespace

bool writeToPrinter(pappl_job_t* job, pappl_device_t* device, const void* bytes, std::size_t size,
                    std::size_t* sent) {
  std::size_t ignored = 0;
  if (!sent) sent = &ignored;
  *sent = 0;
  int fd = deviceSocket(device);
  if (fd < 0) {
    if (papplDeviceWrite(device, bytes, size) < 0) return false;
    papplDeviceFlush(device);
    *sent = size;
    return true;
  }
  const char* next = static_cast<const char*>(bytes);
  int stalled = 0;
  while (size > 0) {
    pollfd wait = {fd, POLLOUT, 0};
    int ready = poll(&wait, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      // The wait counts from the cancel or stop, not from the printer's
      // last read: a printer held for a while may still take a cancelled
      // job's end if it reads again soon.
      if (mayWait(job)) {
        stalled = 0;
        continue;
      }
      stalled += kPollMilliseconds;
      if (const char* reason = reasonToGiveUp(job, stalled)) {
        papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                    "The printer has taken no data for %d s and %s - %lu bytes not sent.", stalled / 1000, reason,
                    static_cast<unsigned long>(size));
        return false;
      }
      continue;
    }
    if (wait.revents & (POLLERR | POLLHUP)) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer closed the connection - %lu bytes not sent.",
                  static_cast<unsigned long>(size));
      return false;
    }
    std::size_t chunk = std::min(size, kChunk);
    if (papplDeviceWrite(device, next, chunk) < 0) return false;
    papplDeviceFlush(device);
    next += chunk;
    size -= chunk;
    *sent += chunk;
    stalled = 0;
  }
  return true;
}
