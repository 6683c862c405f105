// The status link of a CUPS filter: queries go out on the printer stream, the
// backend relays the printer's replies on the back channel and drains on the side channel.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "printer/printer_status.h"
#include "printer/reply_ledger.h"

// Seconds the backend has to say whether the connection is bidirectional.
// It answers only once it has started up: the socket backend first asks the
// printer for its supply levels over SNMP, about 4 s for a printer without
// SNMP (4.0 to 4.1 s measured through cupsd on loopback), and the usb backend
// not before the printer is plugged in. An answer ends the wait at once.
constexpr double kBackendStartBound = 10.0;

// Seconds the backend has to answer a drain: it is running by then.
constexpr double kSideChannelTimeout = 1.0;

// Why a link was not made; None with a link.
enum class NoLinkReason {
  None,
  Descriptors,  // descriptors 3 and 4 are no backend's channels
  NoAnswer,     // the backend did not answer within kBackendStartBound
  CannotTell,   // it answered that it cannot say
  OneWay,       // the connection is not bidirectional
  Canceled,     // the job was cancelled while waiting
};

struct LinkOpening {
  std::unique_ptr<class BackChannelLink> link;
  NoLinkReason reason = NoLinkReason::None;
  double answerSeconds = 0;  // how long the backend took to answer
};

class BackChannelLink : public StatusLink {
 public:
  // A link when descriptors 3 and 4 are a pipe or socket (libcups spins on a
  // closed back channel and would read a file there), neither is the job's
  // input, and the backend says the connection is bidirectional. `canceled`
  // ends every wait on the backend as soon as it returns true. With a ledger
  // that `printer` writes through, a check ends as soon as its replies are in.
  static LinkOpening open(std::FILE* printer, int inputFd, std::function<bool()> canceled,
                          ReplyLedger* ledger = nullptr);

  bool send(const std::uint8_t* bytes, std::size_t count) override;
  bool drain() override;
  void discardPending() override;
  int readByte(double timeoutSeconds) override;
  Reached reached() override;
  bool repliesMayFollow() const override { return !ledger_ || !ledger_->balanced(); }

 private:
  BackChannelLink(std::FILE* printer, std::function<bool()> canceled, ReplyLedger* ledger)
      : printer_(printer), canceled_(std::move(canceled)), ledger_(ledger) {}

  std::FILE* printer_;
  std::function<bool()> canceled_;
  ReplyLedger* ledger_;
  // Bytes read from the back channel and not yet handed out.
  unsigned char pending_[64] = {0};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};
