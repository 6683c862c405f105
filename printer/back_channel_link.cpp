#include "printer/back_channel_link.h"

#include <cups/sidechannel.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBackChannelFd = 3;
constexpr int kSideChannelFd = 4;
// A cancel is seen within this many milliseconds of any wait on the backend.
constexpr int kCancelCheckMs = 100;

// libcups 2.4.2 reads the back channel even when its wait for a byte timed
// out, and that read blocks on an empty pipe; so the wait is done here, and
// libcups is asked only for bytes that are there (or for the end of the pipe).
bool backChannelReadable(double timeoutSeconds) {
  pollfd fd = {kBackChannelFd, POLLIN, 0};
  int ms = timeoutSeconds > 0 ? static_cast<int>(std::ceil(timeoutSeconds * 1000)) : 0;
  return poll(&fd, 1, ms) > 0;
}

// A backend that has ended leaves the side channel closed: a request must
// fail, not end the job with SIGPIPE.
class NoPipeSignal {
 public:
  NoPipeSignal() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
  }
  ~NoPipeSignal() {
    sigset_t pending;
    if (!sigismember(&previous_, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      timespec none = {0, 0};
      sigtimedwait(&pipeSignal_, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  NoPipeSignal(const NoPipeSignal&) = delete;
  NoPipeSignal& operator=(const NoPipeSignal&) = delete;

 private:
  sigset_t pipeSignal_, previous_;
};

struct Answer {
  cups_sc_status_t status = CUPS_SC_STATUS_TIMEOUT;
  bool canceled = false;
  double seconds = 0;  // from the request to the answer
};

// One request and its answer within `bound` seconds. libcups's own request
// call waits in one piece and resumes its wait after a signal, so a cancel
// could not end it; here the wait is cut into short steps. An answer to an
// earlier request that came after its own bound is passed over.
Answer sideChannelRequest(cups_sc_command_t command, char* data, int* size, double bound,
                          const std::function<bool()>& canceled) {
  NoPipeSignal noPipeSignal;
  Answer answer;
  Clock::time_point start = Clock::now();
  Clock::time_point deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound));
  if (cupsSideChannelWrite(command, CUPS_SC_STATUS_NONE, nullptr, 0, kSideChannelTimeout) != 0) {
    answer.status = CUPS_SC_STATUS_IO_ERROR;
    return answer;
  }
  for (;;) {
    if (canceled && canceled()) {
      answer.canceled = true;
      return answer;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return answer;
    pollfd fd = {kSideChannelFd, POLLIN, 0};
    int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left, kCancelCheckMs)));
    if (ready < 0 && errno != EINTR) {
      answer.status = CUPS_SC_STATUS_IO_ERROR;
      return answer;
    }
    if (ready <= 0) continue;
    cups_sc_command_t answered = CUPS_SC_CMD_NONE;
    cups_sc_status_t status = CUPS_SC_STATUS_NONE;
    int length = *size;
    // The message is there, or the channel has closed: the read does not wait.
    if (cupsSideChannelRead(&answered, &status, data, &length, kSideChannelTimeout) != 0) {
      answer.status = CUPS_SC_STATUS_IO_ERROR;
      return answer;
    }
    if (answered != command) continue;
    *size = length;
    answer.status = status;
    answer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return answer;
  }
}

bool isPipeOrSocket(int fd) {
  struct stat info = {};
  return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

LinkOpening BackChannelLink::open(std::FILE* printer, int inputFd, std::function<bool()> canceled,
                                  ReplyLedger* ledger) {
  LinkOpening opening;
  opening.reason = NoLinkReason::Descriptors;
  if (inputFd == kBackChannelFd || inputFd == kSideChannelFd) return opening;
  if (!isPipeOrSocket(kBackChannelFd) || !isPipeOrSocket(kSideChannelFd)) return opening;
  char data[8] = {0};
  int size = sizeof data;
  Answer answer = sideChannelRequest(CUPS_SC_CMD_GET_BIDI, data, &size, kBackendStartBound, canceled);
  opening.answerSeconds = answer.seconds;
  if (answer.canceled) {
    opening.reason = NoLinkReason::Canceled;
  } else if (answer.status == CUPS_SC_STATUS_TIMEOUT) {
    opening.reason = NoLinkReason::NoAnswer;
  } else if (answer.status != CUPS_SC_STATUS_OK) {
    opening.reason = NoLinkReason::CannotTell;
  } else if (size < 1 || data[0] != CUPS_SC_BIDI_SUPPORTED) {
    opening.reason = NoLinkReason::OneWay;
  } else {
    opening.reason = NoLinkReason::None;
    opening.link.reset(new BackChannelLink(printer, std::move(canceled), ledger));
  }
  return opening;
}

bool BackChannelLink::send(const std::uint8_t* bytes, std::size_t count) {
  std::fwrite(bytes, 1, count, printer_);
  return std::fflush(printer_) == 0;
}

bool BackChannelLink::drain() {
  if (std::fflush(printer_) != 0) return false;
  char data[8] = {0};
  int size = sizeof data;
  return sideChannelRequest(CUPS_SC_CMD_DRAIN_OUTPUT, data, &size, kSideChannelTimeout, canceled_).status ==
         CUPS_SC_STATUS_OK;
}

StatusLink::Reached BackChannelLink::reached() {
  // The socket backend connects once it has bytes to send: the job's start goes first.
  std::fflush(printer_);
  char data[8] = {0};
  int size = sizeof data;
  Answer answer = sideChannelRequest(CUPS_SC_CMD_GET_CONNECTED, data, &size, kSideChannelTimeout, canceled_);
  if (answer.canceled) return Reached::Unknown;
  // The backend has answered the side channel before: silence now is the
  // socket backend retrying its connection, when it serves no request.
  if (answer.status == CUPS_SC_STATUS_TIMEOUT) return Reached::No;
  if (answer.status != CUPS_SC_STATUS_OK || size < 1) return Reached::Unknown;
  return data[0] == CUPS_SC_CONNECTED ? Reached::Yes : Reached::No;
}

void BackChannelLink::discardPending() {
  next_ = end_ = 0;
  char scratch[256];
  ssize_t got = 0;
  while (backChannelReadable(0) && (got = cupsBackChannelRead(scratch, sizeof scratch, 0.0)) > 0) {
    if (ledger_) ledger_->received(reinterpret_cast<const std::uint8_t*>(scratch), static_cast<std::size_t>(got));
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
    if (ledger_) ledger_->received(pending_, end_);
  }
  return pending_[next_++];
}
