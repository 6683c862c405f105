// What the virtual receipt printer knows about itself (paper, cover, drawer),
// the one-byte answers to DLE EOT it gives from that, and the finder of DLE EOT in a byte stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Finds DLE EOT n wherever it occurs, as a printer does: inside other
// commands' data too, and across the boundaries of the chunks it is fed.
class StatusQueryFinder {
 public:
  // The n of each DLE EOT n that ends inside the chunk, in order.
  std::vector<unsigned> feed(std::string_view chunk);

 private:
  int before2_ = -1;  // the two bytes before the chunk, -1 when none
  int before1_ = -1;
};

}  // namespace preview
