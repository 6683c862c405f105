/*
 * Bytes flushed from the stdio stream go to the descriptor, then through sent(), which adds each
 * query found to the debt that received() pays off reply by reply.
 */
#include "printer/reply_ledger.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "printer/status_byte.h"

namespace {

struct LedgerCookie {
  int fd;
  ReplyLedger* ledger;
};

ssize_t writeAll(void* cookie, const char* bytes, std::size_t count) {
  auto* stream = static_cast<LedgerCookie*>(cookie);
  std::size_t done = 0;
  while (done < count) {
    ssize_t wrote = write(stream->fd, bytes + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  // After a failed write just the bytes that went out are entered, so an unsent query is not owed.
  stream->ledger->sent(bytes, done);
  // stdio takes a short count for an error of the stream.
  return done == count ? static_cast<ssize_t>(done) : -1;
}

int closeCookie(void* cookie) {
  delete static_cast<LedgerCookie*>(cookie);
  return 0;
}

}  // namespace

void ReplyLedger::sent(const char* bytes, std::size_t count) {
  owed_ += finder_.feed(std::string_view(bytes, count)).size();
}

void ReplyLedger::received(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!isStatusReply(bytes[i])) continue;
    if (owed_ == 0) {
      // Counting down from 0 would wrap the unsigned debt to a huge value.
      unsure_ = true;
    } else {
      --owed_;
    }
  }
}

// The ledger must outlive the stream, whose closing flush still writes to it.
std::FILE* openLedgerStream(int fd, ReplyLedger* ledger) {
  cookie_io_functions_t functions = {nullptr, writeAll, nullptr, closeCookie};
  auto* cookie = new LedgerCookie{fd, ledger};
  std::FILE* stream = fopencookie(cookie, "w", functions);
  if (!stream) delete cookie;
  return stream;
}
