// How many status replies the printer still owes the filter: every DLE EOT n
// that went to it, inside band data too, is answered with one byte. With none
// owed, the replies in hand are the last to come and the check need not wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "printer/status_query_finder.h"

class ReplyLedger {
 public:
  // Every byte written to the printer, in order.
  void sent(const char* bytes, std::size_t count);
  // Every byte read back from it, kept or dropped.
  void received(const std::uint8_t* bytes, std::size_t count);
  // No reply is owed, and no reply came that was not owed: a printer that
  // answered more than it was asked (or a late answer the ledger took for
  // another) makes the count untrustworthy for the rest of the job.
  bool balanced() const { return !unsure_ && owed_ == 0; }

 private:
  StatusQueryFinder finder_;
  std::size_t owed_ = 0;
  bool unsure_ = false;
};

// A stdio stream over descriptor `fd` that enters every byte written to it in
// the ledger, so that queries inside the job's own bytes are counted too.
std::FILE* openLedgerStream(int fd, ReplyLedger* ledger);
