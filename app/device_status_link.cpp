#include "app/device_status_link.h"

#include <algorithm>

#include "printer/status_byte.h"

std::size_t countStatusQueries(const std::uint8_t* bytes, std::size_t count) {
  std::size_t queries = 0;
  for (std::size_t i = 0; i + 2 < count; ++i) {
    if (bytes[i] == kDleEot[0] && bytes[i + 1] == kDleEot[1] && bytes[i + 2] >= 1 && bytes[i + 2] <= 4) {
      ++queries;
      i += 2;
    }
  }
  return queries;
}

bool DeviceStatusLink::send(const std::uint8_t* bytes, std::size_t count) {
  if (papplDeviceWrite(device_, bytes, count) < 0) return false;
  papplDeviceFlush(device_);
  owed_ += countStatusQueries(bytes, count);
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
    owed_ = 0;
    return kLinkClosed;
  }
  owed_ -= std::min(owed_, static_cast<std::size_t>(got));
  next_ = 0;
  end_ = static_cast<std::size_t>(got);
  return pending_[next_++];
}
