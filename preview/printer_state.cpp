/*
 * Turns the printer's state into words and back, and into the answers to DLE EOT. Describing and
 * parsing share the two name tables, so the paper and cover words that describe prints are the
 * ones applyStateLine accepts. Nothing is kept between calls: applyStateLine changes the caller's
 * PrinterState, and statusReply works out its byte afresh.
 */
#include "preview/printer_state.h"

#include "printer/status_byte.h"

namespace preview {

namespace {

// Indexed by the enum's value, so the order must match Paper, and the loop bound in paperNamed
// must match the count.
constexpr const char* kPaperNames[] = {"ok", "near-end", "out"};
constexpr const char* kCoverNames[] = {"closed", "open"};

}  // namespace

std::string describe(const PrinterState& state) {
  return std::string("paper ") + kPaperNames[static_cast<int>(state.paper)] + ", cover " +
         kCoverNames[static_cast<int>(state.cover)] + ", drawer " + (state.drawerOpen ? "open" : "closed");
}

std::optional<Paper> paperNamed(std::string_view name) {
  for (int i = 0; i < 3; ++i) {
    if (name == kPaperNames[i]) return static_cast<Paper>(i);
  }
  return std::nullopt;
}

std::optional<Cover> coverNamed(std::string_view name) {
  for (int i = 0; i < 2; ++i) {
    if (name == kCoverNames[i]) return static_cast<Cover>(i);
  }
  return std::nullopt;
}

bool applyStateLine(std::string_view line, PrinterState* state) {
  // Splits at the first space and matches exactly: "paper  out" with two spaces leaves " out",
  // which fails and changes nothing.
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  std::string_view what = line.substr(0, space), value = line.substr(space + 1);
  if (what == "paper") {
    if (std::optional<Paper> paper = paperNamed(value)) {
      state->paper = *paper;
      return true;
    }
  } else if (what == "cover") {
    if (std::optional<Cover> cover = coverNamed(value)) {
      state->cover = *cover;
      return true;
    }
  } else if (what == "drawer" && (value == "open" || value == "closed")) {
    state->drawerOpen = value == "open";
    return true;
  }
  return false;
}

std::uint8_t statusReply(const PrinterState& state, unsigned n) {
  std::uint8_t reply = kStatusFixedBits;
  switch (static_cast<StatusQuery>(n)) {
    case StatusQuery::Printer:
      // Paper out sets a bit here, in OfflineCause and in PaperSensor; near-end shows only in
      // PaperSensor.
      if (state.offline()) reply |= kPrinterOffline;
      if (state.drawerOpen) reply |= kPrinterDrawerPin3High;
      break;
    case StatusQuery::OfflineCause:
      if (state.cover == Cover::Open) reply |= kOfflineCoverOpen;
      if (state.paper == Paper::Out) reply |= kOfflinePaperEnd;
      break;
    // PrinterState records no errors, so the fixed bits go out alone.
    case StatusQuery::ErrorCause:
      break;
    case StatusQuery::PaperSensor:
      if (state.paper == Paper::NearEnd) reply |= kPaperNearEnd;
      if (state.paper == Paper::Out) reply |= kPaperEnd;
      break;
  }
  return reply;
}

}  // namespace preview
