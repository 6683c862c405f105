#include "printer/command_follower.h"

#include <algorithm>

namespace {

constexpr unsigned char kGs = 0x1D;
constexpr unsigned char kBandV = 0x76;
constexpr unsigned char kBandZero = 0x30;

// The longest parameter list of a command other than a band (ESC p m t1 t2,
// the density's n after five bytes): eight NULs end any of them.
constexpr std::size_t kShortCommandTail = 8;

// Missing header bytes of a band make it one row of one byte.
constexpr unsigned char kFillHeader[5] = {0x00, 0x01, 0x00, 0x01, 0x00};

// The engine's bands are 24 rows of at most 65535 bytes; a raw document's
// band past that is finished no further than this.
constexpr unsigned long long kMaxFinish = 24ULL * 65535;

unsigned long long dataBytes(const unsigned char* header) {
  unsigned long long rowBytes = header[1] + 256ULL * header[2];
  unsigned long long rows = header[3] + 256ULL * header[4];
  return rowBytes * rows;
}

}  // namespace

void CommandFollower::feed(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    switch (state_) {
      case State::Data: {
        // The data run is taken whole where the chunk holds it.
        unsigned long long take = count - i < dataLeft_ ? count - i : dataLeft_;
        dataLeft_ -= take;
        i += static_cast<std::size_t>(take) - 1;
        if (dataLeft_ == 0) state_ = State::Idle;
        sinceBoundary_ = 0;
        break;
      }
      case State::Header:
        header_[headerBytes_++] = b;
        if (headerBytes_ == sizeof header_) {
          dataLeft_ = dataBytes(header_);
          state_ = dataLeft_ > 0 ? State::Data : State::Idle;
          sinceBoundary_ = 0;
        }
        break;
      case State::GsV:
        if (b == kBandZero) {
          state_ = State::Header;
          headerBytes_ = 0;
        } else {
          state_ = b == kGs ? State::Gs : State::Idle;
        }
        break;
      case State::Gs:
        state_ = b == kBandV ? State::GsV : b == kGs ? State::Gs : State::Idle;
        break;
      case State::Idle:
        ++sinceBoundary_;
        if (b == kGs) state_ = State::Gs;
        break;
    }
  }
}

std::string CommandFollower::finishingBytes() const {
  std::string bytes;
  switch (state_) {
    case State::Idle:
      break;
    case State::Gs:
      bytes += static_cast<char>(kBandV);
      [[fallthrough]];
    case State::GsV:
      bytes += static_cast<char>(kBandZero);
      bytes.append(reinterpret_cast<const char*>(kFillHeader), sizeof kFillHeader);
      bytes.append(static_cast<std::size_t>(dataBytes(kFillHeader)), '\0');
      break;
    case State::Header: {
      unsigned char header[5];
      for (std::size_t k = 0; k < sizeof header; ++k) header[k] = k < headerBytes_ ? header_[k] : kFillHeader[k];
      bytes.append(reinterpret_cast<const char*>(header + headerBytes_), sizeof header - headerBytes_);
      bytes.append(static_cast<std::size_t>(std::min(dataBytes(header), kMaxFinish)), '\0');
      break;
    }
    case State::Data:
      bytes.append(static_cast<std::size_t>(std::min(dataLeft_, kMaxFinish)), '\0');
      break;
  }
  // After a band's end nothing is open; elsewhere a short command may be.
  if (state_ != State::Idle || sinceBoundary_ > 0) bytes.append(kShortCommandTail, '\0');
  return bytes;
}
