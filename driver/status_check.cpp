#include "driver/status_check.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/cancel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest limit a queue can set: a day.
constexpr int kStatusWaitMax = 86400;
constexpr double kPollInterval = 1.0;
// A wait this old says its alert again at every round (see restateBlocking).
constexpr std::chrono::seconds kRestateAfter{2};

struct Reason {
  const char* keyword;
  const char* info;  // what to do, shown while the reason is set; null for none
};

enum ReasonIndex { kMediaEmpty, kCoverOpen, kMediaLow, kReasonCount };

constexpr Reason kReasons[kReasonCount] = {
    {"media-empty-error", kPaperOutAdvice},
    {"cover-open-error", kCoverOpenAdvice},
    {"media-low-report", nullptr},
};

bool g_reasonSet[kReasonCount] = {};
bool g_reasonsRead = false;

// A reason an earlier job left on the queue (the spooler lists the printer's
// reasons in PRINTER_STATE_REASONS) counts as set, so the first answer that
// says otherwise clears it.
void readQueueReasons() {
  if (g_reasonsRead) return;
  g_reasonsRead = true;
  const char* reasons = std::getenv("PRINTER_STATE_REASONS");
  if (!reasons) return;
  for (int i = 0; i < kReasonCount; ++i) {
    std::size_t length = std::strlen(kReasons[i].keyword);
    for (const char* at = std::strstr(reasons, kReasons[i].keyword); at; at = std::strstr(at + 1, kReasons[i].keyword)) {
      bool starts = at == reasons || at[-1] == ',';
      bool ends = at[length] == '\0' || at[length] == ',';
      if (starts && ends) g_reasonSet[i] = true;
    }
  }
}
// Whether the printer answered the check before the job: one that did not
// is not asked again, so a silent printer costs the job one bound only.
bool g_printerAnswered = false;

void setReason(int index, bool on) {
  if (on == g_reasonSet[index]) return;
  g_reasonSet[index] = on;
  std::fprintf(stderr, "STATE: %c%s\n", on ? '+' : '-', kReasons[index].keyword);
  if (on && kReasons[index].info) std::fprintf(stderr, "INFO: %s\n", kReasons[index].info);
}

void report(const PrinterState& state) {
  readQueueReasons();
  setReason(kMediaEmpty, state.paper == PaperLevel::Out);
  setReason(kCoverOpen, state.coverOpen);
  setReason(kMediaLow, state.paper == PaperLevel::NearEnd);
  std::fflush(stderr);
}

// The spooler shows the last message any filter of the job wrote, and the
// filters before this one go on writing theirs ("Processing page 1...")
// while the job waits; so a wait says its alert again every round, once it
// has lasted long enough not to be a printer that was only briefly busy.
void restateBlocking() {
  for (int index : {kMediaEmpty, kCoverOpen}) {
    if (!g_reasonSet[index]) continue;
    std::fprintf(stderr, "STATE: +%s\nINFO: %s\n", kReasons[index].keyword, kReasons[index].info);
  }
  std::fflush(stderr);
}

// Sleeps in short steps so that a cancel ends the wait at once; false when cancelled.
bool pause(double seconds) {
  Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
  while (!g_canceled && Clock::now() < end) {
    timespec step = {0, 50 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  return !g_canceled;
}

// The replies go to the log, so that what the printer said can be seen there.
void traceReplies(const char* when, const PrinterState& state) {
  std::fprintf(stderr, "DEBUG: Printer status %s: offline cause %02X, paper sensor %02X", when, state.offlineCause,
               state.paperSensor);
  if (state.error) std::fprintf(stderr, ", error cause %02X", state.errorCause);
  std::fputc('\n', stderr);
}

// A backend still trying to reach the printer (switched off, or not plugged
// in) would leave the check unanswered and the job printing without one, its
// bytes then held by a printer that may come on out of paper, with no alert.
// So the check waits for the connection, as long as it waits for paper.
int waitUntilReached(const ST_Print_Setting& settings, StatusLink& link) {
  if (link.reached() != StatusLink::Reached::No) return kStatusGoOn;
  std::fputs("DEBUG: The backend has not reached the printer yet; the status check waits for it\n", stderr);
  std::fflush(stderr);
  int limit = statusWaitSeconds(settings);
  Clock::time_point start = Clock::now();
  for (;;) {
    if (!pause(kPollInterval)) return kStatusCanceled;
    if (link.reached() != StatusLink::Reached::No) return kStatusGoOn;
    if (limit != kStatusWaitNoLimit && Clock::now() - start >= std::chrono::seconds(limit)) {
      std::fprintf(stderr, "ERROR: Printer not ready after %d seconds (not connected) - job stopped\n", limit);
      return kStatusGiveUp;
    }
  }
}

int waitWhileBlocked(const ST_Print_Setting& settings, StatusLink& link, PrinterState state) {
  report(state);
  if (!printerBlocked(state)) return kStatusGoOn;
  int limit = statusWaitSeconds(settings);
  Clock::time_point start = Clock::now();
  for (;;) {
    if (!pause(kPollInterval)) return kStatusCanceled;
    if (limit != kStatusWaitNoLimit && Clock::now() - start >= std::chrono::seconds(limit)) {
      std::fprintf(stderr, "ERROR: Printer not ready after %d seconds (%s) - job stopped\n", limit,
                   state.paper == PaperLevel::Out ? (state.coverOpen ? "out of paper, cover open" : "out of paper")
                                                  : "cover open");
      return kStatusGiveUp;
    }
    PrinterState now = queryPrinterState(link);
    // A printer that misses a round keeps its last state: the wait goes on.
    if (now.answered) {
      state = now;
      report(state);
      if (!printerBlocked(state)) {
        std::fputs("INFO: Printer ready\n", stderr);
        return kStatusGoOn;
      }
    }
    if (Clock::now() - start >= kRestateAfter) restateBlocking();
  }
}

}  // namespace

int statusWaitSeconds(const ST_Print_Setting& settings) {
  if (settings.statusWait <= 0) return kStatusWaitNoLimit;
  return std::min(settings.statusWait, kStatusWaitMax);
}

void reportLinkOpening(const LinkOpening& opening) {
  switch (opening.reason) {
    case NoLinkReason::None:
      // An answer within a second is the usual; a slower one (the socket
      // backend's SNMP probe) shows in the log where the job's time went.
      if (opening.answerSeconds >= kSideChannelTimeout)
        std::fprintf(stderr, "DEBUG: The backend answered on the side channel after %.1f s\n", opening.answerSeconds);
      break;
    case NoLinkReason::NoAnswer:
      std::fprintf(stderr,
                   "INFO: No paper or cover check for this job - the printer connection did not answer within %g s\n",
                   kBackendStartBound);
      break;
    case NoLinkReason::CannotTell:
      std::fputs("DEBUG: No printer status: the backend cannot tell whether the connection is bidirectional\n", stderr);
      break;
    case NoLinkReason::OneWay:
      std::fputs("DEBUG: No printer status: the connection to the printer is not bidirectional\n", stderr);
      break;
    case NoLinkReason::Descriptors:
    case NoLinkReason::Canceled:
      break;
  }
  std::fflush(stderr);
}

int waitForPrinterReady(const ST_Print_Setting& settings, StatusLink& link) {
  int reached = waitUntilReached(settings, link);
  if (reached != kStatusGoOn) return reached;
  PrinterState state = queryPrinterState(link);
  g_printerAnswered = state.answered;
  if (!state.answered) {
    std::fprintf(stderr, "DEBUG: No status reply from the printer within %g s - printing without status checks\n",
                 kStatusReplyBound);
    return kStatusGoOn;
  }
  traceReplies("before the job", state);
  return waitWhileBlocked(settings, link, state);
}

int reportPrinterAfterJob(const ST_Print_Setting& settings, StatusLink& link) {
  if (!g_printerAnswered || g_canceled) return kStatusGoOn;
  PrinterState state = queryPrinterState(link);
  if (!state.answered) {
    std::fprintf(stderr, "DEBUG: No status reply from the printer within %g s after the job\n", kStatusReplyBound);
    return kStatusGoOn;
  }
  traceReplies("after the job", state);
  return waitWhileBlocked(settings, link, state);
}

void clearPrinterStateReasons() {
  // A job cancelled while the printer is out of paper or open leaves the
  // alert up: the printer still says so, and the next job's check clears it.
  for (int i = 0; i < kReasonCount; ++i) {
    bool blocking = i == kMediaEmpty || i == kCoverOpen;
    if (!(g_canceled && blocking)) setReason(i, false);
  }
  std::fflush(stderr);
}
