// What the virtual receipt printer knows about itself (paper, cover, drawer),
// and the one-byte answers to DLE EOT it gives from that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "printer/status_query_finder.h"

namespace preview {

enum class Paper { Ok, NearEnd, Out };
enum class Cover { Closed, Open };

struct PrinterState {
  Paper paper = Paper::Ok;
  Cover cover = Cover::Closed;
  bool drawerOpen = false;  // the drawer's switch on connector pin 3: open reads high

  // A printer out of paper or with its cover open takes no print data.
  bool offline() const { return paper == Paper::Out || cover == Cover::Open; }
};

// "paper ok, cover closed, drawer closed"
std::string describe(const PrinterState& state);

// The names of the states as the command line and the operator's lines write them.
std::optional<Paper> paperNamed(std::string_view name);
std::optional<Cover> coverNamed(std::string_view name);

// Applies an operator's line such as "paper out" or "cover open"; false when
// the line names no state.
bool applyStateLine(std::string_view line, PrinterState* state);

// The byte the printer answers to DLE EOT n (n from 1 to 4).
std::uint8_t statusReply(const PrinterState& state, unsigned n);

}  // namespace preview
