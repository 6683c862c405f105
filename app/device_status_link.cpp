/*
 * Sending adds to a count of owed replies and reading takes from it; one device read may fetch
 * several, which later calls hand out from a buffer.
 */
#include "app/device_status_link.h"

#include <algorithm>
#include <string_view>

bool DeviceStatusLink::send(const std::uint8_t* bytes, std::size_t count) {
  if (papplDeviceWrite(device_, bytes, count) < 0) return false;
  papplDeviceFlush(device_);
  owed_ += finder_.feed(std::string_view(reinterpret_cast<const char*>(bytes), count)).size();
  return true;
}

bool DeviceStatusLink::drain() {
  papplDeviceFlush(device_);
  return true;
}

void DeviceStatusLink::discardPending() { next_ = end_ = 0; }

int DeviceStatusLink::readByte(double /*timeoutSeconds*/) {
  if (next_ < end_) return pending_[next_++];
  // Nothing is owed: nothing can come, and a read would only wait.
  if (owed_ == 0 || silent_) return kNoByte;
  ssize_t got = papplDeviceRead(device_, pending_, std::min(owed_, sizeof pending_));
  if (got == 0) return kLinkClosed;
  if (got < 0) {
    // The device's own wait passed without a byte.
    silent_ = true;
    // silent_ is never cleared, so later queries are still sent but their replies are not read.
    owed_ = 0;
    return kLinkClosed;
  }
  owed_ -= std::min(owed_, static_cast<std::size_t>(got));
  next_ = 0;
  end_ = static_cast<std::size_t>(got);
  return pending_[next_++];
}

void DeviceStatusLink::dropOwedReplies() {
  discardPending();
  while (owed_ > 0 && !silent_) {
    if (readByte(0) == kLinkClosed) break;
    // One read can fetch several replies: with 3 owed and 3 read, owed_ is already 0 and the 2
    // left are dropped here.
    discardPending();
  }
}
