// The listing of a printer stream: one line per command with its byte offset
// and what it makes the printer do.
#pragma once

#include <string>

#include "preview/stream_parser.h"

namespace preview {

// Feeds are also shown in millimetres at this resolution.
constexpr unsigned kDefaultDpi = 203;

// "1802 ESC J feed 48 dots (6.0 mm at 203 dpi)", without a line break.
std::string listingLine(const Command& command, unsigned dpi);

}  // namespace preview
