// tillprint-virtual's server: a network receipt printer on one TCP port that
// takes each connection as a job, answers status queries, and holds print data while it is offline.
#pragma once

#include <cstddef>
#include <string>

#include "preview/command_listing.h"
#include "preview/printer_state.h"

namespace preview {

struct VirtualPrinterOptions {
  std::string host = "127.0.0.1";
  std::string port = "9100";  // "0": any free port
  std::string outDir = ".";
  PrinterState state;
  // A job's bytes beyond this are read and answered but not kept.
  std::size_t maxJobBytes = std::size_t{64} << 20;
  // A connection that sends nothing for this long while the printer waits
  // for its bytes is closed, so that a stalled host cannot hold the port
  // from every other job; 0 waits for ever.
  unsigned idleTimeoutSeconds = 60;
  // The print head: its width in dots (0: as wide as the widest band) and
  // its resolution, which the listing's feeds and the picture follow (0:
  // feeds at kDefaultDpi, a picture without one).
  unsigned headDots = 0;
  unsigned dpi = 0;
};

// A receipt printer's receive buffer: data waits here while the printer is
// offline, and once it is full the connection is no longer read, which holds the sender.
constexpr std::size_t kReceiveBufferBytes = 4096;

// Serves until the stop descriptor becomes readable (the signal handler writes
// to it) or an operator types "quit"; returns the exit status. Lines for the
// operator go to standard output, problems to standard error.
int runVirtualPrinter(const VirtualPrinterOptions& options, int stopFd);

}  // namespace preview
