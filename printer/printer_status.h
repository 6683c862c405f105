// The real-time status conversation with a receipt printer over any two-way
// link: DLE EOT queries, their replies read within a bound, and what they say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "printer/status_byte.h"

// What the conversation needs of a connection to the printer: the CUPS back
// and side channels in the filter, the device in a printer application.
class StatusLink {
 public:
  virtual ~StatusLink() = default;
  // Sends the bytes after everything written to the printer before them, at once.
  virtual bool send(const std::uint8_t* bytes, std::size_t count) = 0;
  // Waits until everything written so far has gone out towards the printer.
  virtual bool drain() = 0;
  // Drops the reply bytes that are already waiting.
  virtual void discardPending() = 0;
  // One byte from the printer, kNoByte when none comes within the timeout,
  // kLinkClosed when no byte can come any more.
  virtual int readByte(double timeoutSeconds) = 0;
  // False once the replies in hand are all the printer will send: every
  // query it was sent is answered. True when the link cannot tell.
  virtual bool repliesMayFollow() const { return true; }
  // Whether the link has reached the printer: a CUPS backend that is still
  // trying to connect (the printer switched off) says No, or is too busy to
  // answer; Unknown when the link cannot tell.
  enum class Reached { Yes, No, Unknown };
  virtual Reached reached() { return Reached::Unknown; }

  static constexpr int kNoByte = -1;
  static constexpr int kLinkClosed = -2;
};

enum class PaperLevel { Ok, NearEnd, Out };

// What the printer said, or answered == false when it said nothing in time.
struct PrinterState {
  bool answered = false;
  PaperLevel paper = PaperLevel::Ok;
  bool coverOpen = false;
  bool error = false;            // stopped by an error; errorCause says which
  std::uint8_t offlineCause = 0; // the raw replies, for traces
  std::uint8_t paperSensor = 0;
  std::uint8_t errorCause = 0;
};

// No reply within this many seconds means the printer does not answer.
constexpr double kStatusReplyBound = 1.0;

// Once every reply has come, on a link that cannot tell whether more are
// owed, this much quiet says no later reply is on its way: replies to DLE EOT
// bytes inside earlier band data arrive first, and the last replies read are
// the ones to these queries.
constexpr double kStatusReplySettle = 0.05;

// DLE EOT n into the buffer; returns its length (3).
std::size_t composeStatusQuery(std::uint8_t* buffer, StatusQuery query);

// Of the bytes the printer sent, in order, the replies to the last `count`
// queries: only bytes with the fixed bits count, and the last ones are the
// answers. False when fewer than `count` replies are among them.
bool lastReplies(const std::uint8_t* bytes, std::size_t size, std::size_t count, std::uint8_t* replies);

// The state the replies to DLE EOT 2 and 4 (and 3, when 2 tells of an error) say.
PrinterState stateFromReplies(std::uint8_t offlineCause, std::uint8_t paperSensor, std::uint8_t errorCause);

// Asks for the offline cause and the paper sensor (and the error cause when
// the printer is stopped by an error) and reads the replies within `bound`
// seconds per round, after draining the output and dropping stale bytes.
PrinterState queryPrinterState(StatusLink& link, double bound = kStatusReplyBound);

// What to tell the shop while the printer waits for it.
constexpr const char* kPaperOutAdvice = "Printer is out of paper - load a new roll";
constexpr const char* kCoverOpenAdvice = "Printer cover is open - close it";

// Paper out or the cover open: the printer prints nothing until it clears.
inline bool printerBlocked(const PrinterState& state) {
  return state.answered && (state.paper == PaperLevel::Out || state.coverOpen);
}
