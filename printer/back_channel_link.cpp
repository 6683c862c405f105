#include "printer/back_channel_link.h"

#include <cups/sidechannel.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

namespace {

constexpr int kBackChannelFd = 3;
constexpr int kSideChannelFd = 4;

// libcups 2.4.2 reads the back channel even when its wait for a byte timed
// out, and that read blocks on an empty pipe; so the wait is done here, and
// libcups is asked only for bytes that are there (or for the end of the pipe).
bool backChannelReadable(double timeoutSeconds) {
  pollfd fd = {kBackChannelFd, POLLIN, 0};
  int ms = timeoutSeconds > 0 ? static_cast<int>(std::ceil(timeoutSeconds * 1000)) : 0;
  return poll(&fd, 1, ms) > 0;
}

// A backend that has ended leaves the side channel closed: the request must
// fail, not end the job with SIGPIPE.
cups_sc_status_t sideChannelRequest(cups_sc_command_t command, char* data, int* size) {
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  cups_sc_status_t status = cupsSideChannelDoRequest(command, data, size, kSideChannelTimeout);
  if (!sigismember(&previous, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
    timespec none = {0, 0};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return status;
}

bool isPipeOrSocket(int fd) {
  struct stat info = {};
  return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

std::unique_ptr<BackChannelLink> BackChannelLink::open(std::FILE* printer, int inputFd, std::string* why) {
  why->clear();
  if (inputFd == kBackChannelFd || inputFd == kSideChannelFd) return nullptr;
  if (!isPipeOrSocket(kBackChannelFd) || !isPipeOrSocket(kSideChannelFd)) return nullptr;
  char data[8] = {0};
  int size = sizeof data;
  cups_sc_status_t status = sideChannelRequest(CUPS_SC_CMD_GET_BIDI, data, &size);
  if (status != CUPS_SC_STATUS_OK) {
    *why = status == CUPS_SC_STATUS_TIMEOUT ? "the backend did not answer on the side channel"
                                            : "the backend cannot tell whether the connection is bidirectional";
    return nullptr;
  }
  if (size < 1 || data[0] != CUPS_SC_BIDI_SUPPORTED) {
    *why = "the connection to the printer is not bidirectional";
    return nullptr;
  }
  return std::unique_ptr<BackChannelLink>(new BackChannelLink(printer));
}

bool BackChannelLink::send(const std::uint8_t* bytes, std::size_t count) {
  std::fwrite(bytes, 1, count, printer_);
  return std::fflush(printer_) == 0;
}

bool BackChannelLink::drain() {
  if (std::fflush(printer_) != 0) return false;
  char data[8] = {0};
  int size = sizeof data;
  return sideChannelRequest(CUPS_SC_CMD_DRAIN_OUTPUT, data, &size) == CUPS_SC_STATUS_OK;
}

void BackChannelLink::discardPending() {
  next_ = end_ = 0;
  char scratch[256];
  while (backChannelReadable(0) && cupsBackChannelRead(scratch, sizeof scratch, 0.0) > 0) {
  }
}

int BackChannelLink::readByte(double timeoutSeconds) {
  if (next_ == end_) {
    if (!backChannelReadable(timeoutSeconds)) return kNoByte;
    ssize_t got = cupsBackChannelRead(reinterpret_cast<char*>(pending_), sizeof pending_, 0.0);
    // A read of 0 bytes is the end of the pipe: the backend has closed it.
    if (got == 0) return kLinkClosed;
    if (got < 0) return errno == EINTR || errno == EAGAIN ? kNoByte : kLinkClosed;
    next_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  return pending_[next_++];
}
