#include "app/printer_write.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/pappl_fixes/server_stop.h"
#include "app/printer_note.h"

namespace {

// Small enough that a connection the poll finds writable takes it without
// waiting, so each write returns and the job can look at its state again.
constexpr std::size_t kChunk = 4096;
constexpr int kPollMilliseconds = 100;
// A job's last bytes are mostly taken at once: its end is looked for sooner.
constexpr int kDrainPollMilliseconds = 20;
// What the connection holds beyond what the printer took (the kernel doubles
// it): with little in flight a cancel stops the paper soon, and a fast
// printer on a local network still reads at full speed.
constexpr int kSendBuffer = 8 * 1024;

// The calling job thread's connection: bytes handed to it, and whether the
// printer went away. One job prints in one thread.
thread_local std::size_t t_handed = 0;
thread_local bool t_lost = false;
thread_local std::size_t t_taken = 0;
// The printer was said not to take data, by the job of this thread.
thread_local bool t_notTaking = false;

// PAPPL 1.3.1 neither gives a device's descriptor nor bounds a write: a
// network printer that stops reading holds its job in write() until it reads
// again. Its socket device's data begins with the connection's descriptor,
// which is taken from there to wait on with poll() before each write; the
// bytes themselves still go through the device. It is trusted only as a
// TCP socket, so another kind of device (USB) writes as before,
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
  // Its own address, not the peer's: a connection the printer has reset
  // has no peer, and is a printer gone, not another kind of device.
  sockaddr_storage own = {};
  length = sizeof own;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0) return -1;
  if (own.ss_family != AF_INET && own.ss_family != AF_INET6) return -1;
  int buffer = 0;
  length = sizeof buffer;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, &length) == 0 && buffer > 2 * kSendBuffer) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
  }
  return fd;
}

// Bytes the connection holds that the printer has not taken; -1 when unknown.
int unsent(int fd) {
  int queued = 0;
  return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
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

void noteNotTaking(pappl_job_t* job) {
  if (t_notTaking) return;
  t_notTaking = true;
  pappl_printer_t* printer = papplJobGetPrinter(job);
  papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer has taken no data for %d s.", kNotTakingSeconds);
  notePrinter(printer, PrinterNote::NotTaking, true);
  papplPrinterSetReasons(printer, PAPPL_PREASON_OTHER, PAPPL_PREASON_NONE);
  papplJobSetMessage(job, "%s", printerNoteText(PrinterNote::NotTaking));
}

// `printing`: the job goes on, and its message says so again.
void noteTakingAgain(pappl_job_t* job, bool printing = true) {
  if (!t_notTaking) return;
  t_notTaking = false;
  pappl_printer_t* printer = papplJobGetPrinter(job);
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The printer takes data again.");
  notePrinter(printer, PrinterNote::NotTaking, false);
  papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OTHER);
  if (printing) papplJobSetMessage(job, "Printing");
}

// The printer reset or closed the connection with `left` bytes not taken.
bool noteLost(pappl_job_t* job, int fd, std::size_t left) {
  int queued = unsent(fd);
  std::size_t held = left + static_cast<std::size_t>(std::max(queued, 0));
  t_lost = true;
  t_taken = t_handed > held ? t_handed - held : 0;
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer went away after %lu bytes (%s) - %lu bytes not taken.",
              static_cast<unsigned long>(t_taken), error ? std::strerror(error) : "connection closed",
              static_cast<unsigned long>(held));
  noteTakingAgain(job, false);
  return false;
}

// Follows a wait on a printer that took nothing for `quiet` ms, of which
// `stalled` since the job may no longer wait. False with the log saying why
// when the job gives up on it.
bool keepWaiting(pappl_job_t* job, int quiet, int stalled, std::size_t left) {
  if (quiet >= kNotTakingSeconds * 1000) noteNotTaking(job);
  if (const char* reason = reasonToGiveUp(job, stalled)) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer has taken no data for %d s and %s - %lu bytes not sent.",
                stalled / 1000, reason, static_cast<unsigned long>(left));
    noteTakingAgain(job, false);
    return false;
  }
  return true;
}

// A printer's progress on a socket, read from the send queue between waits:
// how long it has taken nothing, and how long the job has had no leave to wait.
struct QueueWatch {
  int quiet = 0;
  int stalled = 0;
  int lastQueued = -1;

  // After a wait of `ms` with `queued` bytes unsent and `left` still to go:
  // false when the job gives up on the printer.
  bool afterWait(pappl_job_t* job, int queued, int ms, std::size_t left) {
    // A full queue that shrinks is a printer reading, slowly.
    if (queued != lastQueued) {
      lastQueued = queued;
      quiet = 0;
      noteTakingAgain(job);
    } else {
      quiet += ms;
    }
    // The wait counts from the cancel or stop, not from the printer's last
    // read: a printer held for a while may still take a cancelled job's end
    // if it reads again soon.
    stalled = mayWait(job) ? 0 : stalled + ms;
    return keepWaiting(job, quiet, stalled, left);
  }
};

}  // namespace

void startJobConnection() {
  t_handed = 0;
  t_lost = false;
  t_taken = 0;
}

void endJobConnection(pappl_job_t* job) { noteTakingAgain(job, false); }

bool connectionLost(std::size_t* taken) {
  if (t_lost && taken) *taken = t_taken;
  return t_lost;
}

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
    t_handed += size;
    return true;
  }
  const char* next = static_cast<const char*>(bytes);
  QueueWatch watch;
  watch.lastQueued = unsent(fd);
  while (size > 0) {
    pollfd wait = {fd, POLLOUT, 0};
    int ready = poll(&wait, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    if (wait.revents & (POLLERR | POLLHUP)) return noteLost(job, fd, size);
    if (ready <= 0) {
      if (!watch.afterWait(job, unsent(fd), kPollMilliseconds, size)) return false;
      continue;
    }
    std::size_t chunk = std::min(size, kChunk);
    if (papplDeviceWrite(device, next, chunk) < 0) return noteLost(job, fd, size);
    papplDeviceFlush(device);
    next += chunk;
    size -= chunk;
    *sent += chunk;
    t_handed += chunk;
    watch = QueueWatch();
    watch.lastQueued = unsent(fd);
    noteTakingAgain(job);
  }
  return true;
}

bool waitUntilPrinterTook(pappl_job_t* job, pappl_device_t* device) {
  int fd = deviceSocket(device);
  if (fd < 0) return true;
  QueueWatch watch;
  for (;;) {
    int queued = unsent(fd);
    if (queued == 0) break;
    if (queued < 0) return true;
    pollfd wait = {fd, 0, 0};
    int ready = poll(&wait, 1, kDrainPollMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    if (wait.revents & (POLLERR | POLLHUP)) {
      if (unsent(fd) == 0) break;
      return noteLost(job, fd, 0);
    }
    if (!watch.afterWait(job, queued, kDrainPollMilliseconds, static_cast<std::size_t>(queued))) return false;
  }
  noteTakingAgain(job);
  return true;
}
