// One job of the virtual printer on disk: its bytes, its listing and its
// picture (exactly as tillprint-preview gives them for those bytes), and its one-line summary.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/command_listing.h"

namespace preview {

// A job is read up to this many commands, so that a stream of one-byte
// commands cannot make its command list far larger than the stream.
constexpr std::size_t kMaxJobCommands = std::size_t{1} << 20;

struct JobRecord {
  unsigned number = 0;
  std::size_t bytes = 0;
  unsigned bands = 0;
  unsigned cuts = 0;
  unsigned drawerKicks = 0;
  unsigned statusQueries = 0;         // DLE EOT answered, inside band data too
  std::optional<std::size_t> errorAt;  // offset where reading stopped
};

// Writes DIR/job-N.bin (the bytes as kept), DIR/job-N.png and last DIR/job-N.txt
// (the listing, the preview's error line if reading stopped, then the notes).
// Feeds are listed at dpi (kDefaultDpi when 0), and a dpi given goes into the
// picture; with headDots the paper is the head's width and bands wider than
// it say so (see listingLine and drawPaper).
// Each file appears whole, under its final name only once written. False,
// with the reason, when a file cannot be written.
bool writeJobFiles(const std::string& dir, std::string_view stream, const std::vector<std::string>& notes,
                   JobRecord* record, std::string* why, unsigned dpi = 0, unsigned headDots = 0);

// "job 3: 1520 bytes, 2 bands, 1 cut, 1 drawer kick, 0 status queries", with
// ", error at offset N" when reading stopped early.
std::string summaryLine(const JobRecord& record);

}  // namespace preview
