// Job cancellation: the spooler cancels a job with SIGTERM. The handler only
// sets a flag; the page, copy and band loops read it and stop between whole commands.
#pragma once

#include <csignal>

extern volatile std::sig_atomic_t g_canceled;

// Installs the SIGTERM handler. Interrupted reads and writes resume, so a
// band being written when the signal arrives still goes out whole.
void installCancelHandler();
