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

// The listing of every command read, one line each, each ending in a line break.
std::string listingText(const ParsedStream& parsed, unsigned dpi);

// "tillprint-preview: offset 2: unknown command 1B 7A": where reading stopped
// and why, as the preview reports it; no line break.
std::string errorLine(const StreamError& error);

}  // namespace preview
