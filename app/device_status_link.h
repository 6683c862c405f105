// The status conversation over a PAPPL device: DLE EOT queries written to the
// printer's USB or network connection and its one-byte replies read back.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <cstdint>

#include "printer/printer_status.h"
#include "printer/status_query_finder.h"

// PAPPL's device read has no timeout of its own to give: on a socket it waits
// up to 10 seconds. A printer speaks only when asked, one byte per query, so
// the link reads only while replies are owed and otherwise says at once that
// no byte comes; only a printer that does not answer costs the device's wait.
class DeviceStatusLink : public StatusLink {
 public:
  explicit DeviceStatusLink(pappl_device_t* device) : device_(device) {}

  bool send(const std::uint8_t* bytes, std::size_t count) override;
  bool drain() override;
  void discardPending() override;
  int readByte(double timeoutSeconds) override;

  // Replies owed for queries sent by other means (in job data).
  void expectReplies(std::size_t count) { owed_ += count; }
  // Reads and drops every reply owed, or stops when the printer falls silent.
  void dropOwedReplies();

  // True once a read ended without a reply: the printer does not answer.
  bool silent() const { return silent_; }

 private:
  pappl_device_t* device_;
  StatusQueryFinder finder_;
  std::size_t owed_ = 0;  // replies to queries sent and not yet read
  std::uint8_t pending_[64] = {0};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool silent_ = false;
};
