#include "preview/printer_replies.h"

#include <string_view>

namespace preview {

namespace {

// Who the virtual printer says it is. It names itself rather than a maker's
// model, so that software choosing a model's quirks by these answers takes
// the plain ESC/POS path; the type byte tells it there is a cutter.
constexpr std::uint8_t kModelId = 0x20;
constexpr std::uint8_t kTypeAutocutter = 0x02;  // no multi-byte characters, no customer display
constexpr std::uint8_t kRomVersionId = 0x01;
constexpr std::uint8_t kBlockHeader = 0x5F;

struct IdRow {
  unsigned n;
  std::string_view text;  // the block's text, or empty for a one-byte answer
  std::uint8_t byte;
};

const IdRow kIdRows[] = {
    {1, {}, kModelId},
    {2, {}, kTypeAutocutter},
    {3, {}, kRomVersionId},
    {65, TILLPRINT_VERSION, 0},  // firmware version
    {66, "tillprint", 0},        // maker
    {67, "tillprint-virtual", 0},  // model
    {68, "0", 0},                // serial number
    {69, "ANK", 0},              // fonts: single-byte characters only
};

// GS r 1: near end in bits 0-1, end in bits 2-3; GS r 2: the drawer's pin 3 in bit 0.
constexpr std::uint8_t kPaperNearEndBits = 0x03;
constexpr std::uint8_t kPaperEndBits = 0x0C;
constexpr std::uint8_t kDrawerPin3High = 0x01;

// The automatic status's first byte: 0xx1xx00, the drawer's pin 3 in bit 2,
// offline in bit 3, the cover open in bit 5.
constexpr std::uint8_t kAsbFixed = 0x10;
constexpr std::uint8_t kAsbDrawer = 0x04;
constexpr std::uint8_t kAsbOffline = 0x08;
constexpr std::uint8_t kAsbCoverOpen = 0x20;

// For each item GS a n enables, the bits of the four bytes that report it.
struct AsbItem {
  unsigned enableBit;
  std::uint8_t mask[4];
};
const AsbItem kAsbItems[] = {
    {0x01, {kAsbDrawer, 0, 0, 0}},
    {0x02, {kAsbOffline | kAsbCoverOpen, 0, 0, 0}},
    {0x04, {0, 0x6C, 0, 0}},  // mechanical, cutter, unrecoverable and recoverable errors
    {0x08, {0, 0, kPaperNearEndBits | kPaperEndBits, 0}},
};

std::string block(std::string_view text) {
  std::string reply(1, static_cast<char>(kBlockHeader));
  reply += text;
  reply += '\0';
  return reply;
}

}  // namespace

std::optional<std::string> printerIdReply(unsigned n) {
  // 49-51 are the digits '1'-'3', which ask the same as 1-3.
  if (n >= 49 && n <= 51) n -= 48;
  for (const IdRow& row : kIdRows) {
    if (row.n != n) continue;
    if (row.text.empty()) return std::string(1, static_cast<char>(row.byte));
    return block(row.text);
  }
  return std::nullopt;
}

std::optional<std::string> transmitStatusReply(const PrinterState& state, unsigned n) {
  std::uint8_t reply = 0;
  if (n == 1 || n == 49) {
    if (state.paper == Paper::NearEnd) reply |= kPaperNearEndBits;
    if (state.paper == Paper::Out) reply |= kPaperEndBits;
  } else if (n == 2 || n == 50) {
    if (state.drawerOpen) reply |= kDrawerPin3High;
  } else {
    return std::nullopt;
  }
  return std::string(1, static_cast<char>(reply));
}

std::string autoStatusBack(const PrinterState& state) {
  std::uint8_t bytes[4] = {kAsbFixed, 0, 0, 0};
  if (state.drawerOpen) bytes[0] |= kAsbDrawer;
  if (state.offline()) bytes[0] |= kAsbOffline;
  if (state.cover == Cover::Open) bytes[0] |= kAsbCoverOpen;
  if (state.paper == Paper::NearEnd) bytes[2] |= kPaperNearEndBits;
  if (state.paper == Paper::Out) bytes[2] |= kPaperEndBits;
  return std::string(reinterpret_cast<const char*>(bytes), 4);
}

bool autoStatusChanged(unsigned enabled, const std::string& before, const std::string& now) {
  if (before.size() != 4 || now.size() != 4) return before != now;
  for (const AsbItem& item : kAsbItems) {
    if (!(enabled & item.enableBit)) continue;
    for (int i = 0; i < 4; ++i) {
      if ((before[i] ^ now[i]) & item.mask[i]) return true;
    }
  }
  return false;
}

}  // namespace preview
