// The printer's real-time status: DLE EOT n asks, and the printer answers at
// once with one byte, whatever it is doing. Both ends of the conversation, the
// filter asking and the virtual printer answering, read these bits from here.
#pragma once

#include <cstdint>

// DLE EOT n: transmit real-time status n.
constexpr std::uint8_t kDleEot[] = {0x10, 0x04};

// The statuses a printer answers: 1 printer, 2 offline cause, 3 error cause,
// 4 paper roll sensor.
enum class StatusQuery : std::uint8_t { Printer = 1, OfflineCause = 2, ErrorCause = 3, PaperSensor = 4 };

// Every reply has bit 1 and bit 4 set and bits 0 and 7 clear (0xx1xx10).
constexpr std::uint8_t kStatusFixedMask = 0x93;
constexpr std::uint8_t kStatusFixedBits = 0x12;
constexpr bool isStatusReply(std::uint8_t b) { return (b & kStatusFixedMask) == kStatusFixedBits; }

// n = 1, printer status.
constexpr std::uint8_t kPrinterDrawerPin3High = 0x04;
constexpr std::uint8_t kPrinterOffline = 0x08;
// n = 2, offline cause.
constexpr std::uint8_t kOfflineCoverOpen = 0x04;
constexpr std::uint8_t kOfflinePaperEnd = 0x20;
constexpr std::uint8_t kOfflineError = 0x40;
// n = 4, paper roll sensor: both bits of a pair are set together.
constexpr std::uint8_t kPaperNearEnd = 0x0C;
constexpr std::uint8_t kPaperEnd = 0x60;
