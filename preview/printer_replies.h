// What the virtual printer transmits besides DLE EOT's byte: its ID (GS I), the
// status GS r asks for, and GS a's automatic status back, all from its state,
// so that point-of-sale software that asks before it prints is not left waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "preview/printer_state.h"

namespace preview {

// GS I n: the printer's answer, nothing for an n it has no answer to (a
// printer stays silent then). 1-3 and 49-51 answer one byte (0xx0xxxx);
// 65-69 a block: 5F, the text, NUL.
std::optional<std::string> printerIdReply(unsigned n);

// GS r n: 1 or 49 the paper sensors, 2 or 50 the drawer connector; one byte
// (0xx0xxxx). Nothing for another n.
std::optional<std::string> transmitStatusReply(const PrinterState& state, unsigned n);

// GS a n's four status bytes: printer (0xx1xx00), errors, paper sensors, and
// a reserved one, each 0xx0xxxx after the first.
std::string autoStatusBack(const PrinterState& state);

// Whether the status of an item GS a n enabled (bit 0 drawer, 1 online or
// offline, 2 errors, 3 paper sensors) differs between two of its answers,
// which is when the printer sends the status again.
bool autoStatusChanged(unsigned enabled, const std::string& before, const std::string& now);

}  // namespace preview
