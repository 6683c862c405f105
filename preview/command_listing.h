// The listing of a printer stream: one line per command with its byte offset
// and what it makes the printer do.
#pragma once

#include <string>

#include "preview/stream_parser.h"

namespace preview {

// Feeds are also shown in millimetres at this resolution.
constexpr unsigned kDefaultDpi = 203;

// "1802 ESC J feed 48 dots (6.0 mm at 203 dpi)", without a line break. With
// headDots, a band wider than the head says how many of its dots are lost:
// "17 GS v 0 band 72 bytes x 3 rows (576 dots: 64 past the 512-dot head are lost)".
std::string listingLine(const Command& command, unsigned dpi, unsigned headDots = 0);

// The listing of every command read, one line each, each ending in a line break.
std::string listingText(const ParsedStream& parsed, unsigned dpi, unsigned headDots = 0);

// "tillprint-preview: offset 2: unknown command 1B 7A": where reading stopped
// and why, as the preview reports it; no line break.
std::string errorLine(const StreamError& error);

}  // namespace preview
