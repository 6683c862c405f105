// The status link of a CUPS filter: queries go out on the printer stream, the
// backend relays the printer's replies on the back channel and drains on the side channel.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "printer/printer_status.h"

// Seconds the backend has to answer a side-channel request; one that does
// not answer in time is taken as a connection without status.
constexpr double kSideChannelTimeout = 1.0;

class BackChannelLink : public StatusLink {
 public:
  // A link when descriptors 3 and 4 are a pipe or socket (libcups spins on a
  // closed back channel and would read a file there), neither is the job's
  // input, and the backend says the connection is bidirectional. Otherwise
  // null, with the reason in `why` (empty when the descriptors rule it out).
  static std::unique_ptr<BackChannelLink> open(std::FILE* printer, int inputFd, std::string* why);

  bool send(const std::uint8_t* bytes, std::size_t count) override;
  bool drain() override;
  void discardPending() override;
  int readByte(double timeoutSeconds) override;

 private:
  explicit BackChannelLink(std::FILE* printer) : printer_(printer) {}

  std::FILE* printer_;
  // Bytes read from the back channel and not yet handed out.
  unsigned char pending_[64] = {0};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};
