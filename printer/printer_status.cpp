#include "printer/printer_status.h"

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsUntil(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Every reply-shaped byte until `count` of them have come and the link owes
// no more (or, where it cannot tell, has been quiet for the settle time), or
// until the bound passes. Other bytes are
// dropped: they cannot be a status reply.
std::vector<std::uint8_t> readReplies(StatusLink& link, std::size_t count, double bound) {
  std::vector<std::uint8_t> replies;
  Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(bound));
  for (;;) {
    double left = secondsUntil(deadline);
    if (left <= 0) break;
    bool complete = replies.size() >= count;
    if (complete && !link.repliesMayFollow()) break;
    int byte = link.readByte(complete && kStatusReplySettle < left ? kStatusReplySettle : left);
    if (byte == StatusLink::kLinkClosed) break;
    if (byte == StatusLink::kNoByte) {
      if (complete) break;
      continue;
    }
    if (isStatusReply(static_cast<std::uint8_t>(byte))) replies.push_back(static_cast<std::uint8_t>(byte));
  }
  return replies;
}

// Sends the queries as one block and returns their replies, in order.
bool ask(StatusLink& link, const StatusQuery* queries, std::size_t count, double bound, std::uint8_t* replies) {
  std::uint8_t block[16] = {0};
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i) size += composeStatusQuery(block + size, queries[i]);
  link.discardPending();
  if (!link.send(block, size)) return false;
  std::vector<std::uint8_t> got = readReplies(link, count, bound);
  return lastReplies(got.data(), got.size(), count, replies);
}

}  // namespace

std::size_t composeStatusQuery(std::uint8_t* buffer, StatusQuery query) {
  buffer[0] = kDleEot[0];
  buffer[1] = kDleEot[1];
  buffer[2] = static_cast<std::uint8_t>(query);
  return 3;
}

bool lastReplies(const std::uint8_t* bytes, std::size_t size, std::size_t count, std::uint8_t* replies) {
  std::size_t found = 0;
  for (std::size_t i = size; i-- > 0 && found < count;) {
    if (isStatusReply(bytes[i])) replies[count - ++found] = bytes[i];
  }
  return found == count;
}

PrinterState stateFromReplies(std::uint8_t offlineCause, std::uint8_t paperSensor, std::uint8_t errorCause) {
  PrinterState state;
  state.answered = true;
  state.offlineCause = offlineCause;
  state.paperSensor = paperSensor;
  state.errorCause = errorCause;
  // The sensor and the offline cause each tell of an empty roll; either is enough.
  if ((paperSensor & kPaperEnd) != 0 || (offlineCause & kOfflinePaperEnd) != 0) {
    state.paper = PaperLevel::Out;
  } else if ((paperSensor & kPaperNearEnd) != 0) {
    state.paper = PaperLevel::NearEnd;
  }
  state.coverOpen = (offlineCause & kOfflineCoverOpen) != 0;
  state.error = (offlineCause & kOfflineError) != 0;
  return state;
}

PrinterState queryPrinterState(StatusLink& link, double bound) {
  // Replies to data sent before the drain arrive before it ends and are dropped.
  link.drain();
  constexpr StatusQuery kFirst[] = {StatusQuery::OfflineCause, StatusQuery::PaperSensor};
  std::uint8_t replies[2] = {0};
  if (!ask(link, kFirst, 2, bound, replies)) return PrinterState{};
  std::uint8_t errorCause = 0;
  if ((replies[0] & kOfflineError) != 0) {
    constexpr StatusQuery kError[] = {StatusQuery::ErrorCause};
    // A printer that has answered once answers again; without it the error stays unnamed.
    if (!ask(link, kError, 1, bound, &errorCause)) errorCause = 0;
  }
  return stateFromReplies(replies[0], replies[1], errorCause);
}
