// Reads a printer byte stream command by command, as the receipt printer does,
// against one table of the commands that tillprint sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

enum class CommandKind {
  Initialise,
  Density,
  Cut,
  DrawerKick,
  Beep,
  Feed,
  EndOfPage,
  PaperType,
  StartOfPage,
  Band,
  StatusQuery,
  RealTimeSwitch,
  DrawerPulseNow,
};

// One row of the command table: the bytes that name a command, how many
// parameter bytes follow them, and what the listing calls it.
struct CommandEntry {
  CommandKind kind;
  std::string_view prefix;
  std::size_t parameterBytes;  // for a band and GS ( D only their header; the data follows
  const char* meaning;
};

// Every command the printer is expected to receive. No prefix starts another,
// so the first byte that differs decides the command.
inline constexpr std::array<CommandEntry, 16> kCommandTable = {{
    {CommandKind::Initialise, std::string_view("\x1B\x40", 2), 0, "ESC @ initialise"},
    {CommandKind::Density, std::string_view("\x1F\x28\x73\x01\x00", 5), 1, "density level"},
    {CommandKind::Cut, std::string_view("\x1B\x69", 2), 0, "ESC i cut"},
    {CommandKind::Cut, std::string_view("\x1B\x6D", 2), 0, "ESC m cut"},
    // GS V m n with m 65 or 66: feed to the cutter and n motion units more, then cut
    {CommandKind::Cut, std::string_view("\x1D\x56\x41", 3), 1, "GS V full cut, feed"},
    {CommandKind::Cut, std::string_view("\x1D\x56\x42", 3), 1, "GS V partial cut, feed"},
    // m t1 t2: connector pin, pulse on and off times
    {CommandKind::DrawerKick, std::string_view("\x1B\x70", 2), 3, "ESC p drawer kick"},
    // n t: number of beeps and their length
    {CommandKind::Beep, std::string_view("\x1B\x42", 2), 2, "ESC B beep"},
    {CommandKind::Feed, std::string_view("\x1B\x4A", 2), 1, "ESC J feed"},
    {CommandKind::EndOfPage, std::string_view("\x1D\x0C", 2), 0, "GS FF end of page"},
    // ESC "##PPTY" n
    {CommandKind::PaperType, std::string_view("\x1B\x23\x23\x50\x50\x54\x59", 7), 1, "paper type"},
    {CommandKind::StartOfPage, std::string_view("\x00", 1), 0, "NUL start of page"},
    // m xL xH yL yH, then (xL + 256 xH) * (yL + 256 yH) data bytes
    {CommandKind::Band, std::string_view("\x1D\x76\x30", 3), 5, "GS v 0 band"},
    // DLE EOT n: a real-time status query, answered at once with one byte
    {CommandKind::StatusQuery, std::string_view("\x10\x04", 2), 1, "DLE EOT status query"},
    // DLE DC4 1 m t: a real-time drawer pulse on pin m, t x 100 ms on and off
    {CommandKind::DrawerPulseNow, std::string_view("\x10\x14\x01", 3), 2, "DLE DC4 drawer pulse"},
    // GS ( D pL pH, then pL + 256 pH data bytes: m (20), then pairs a b that
    // switch a real-time command off (b 0) or on (b 1)
    {CommandKind::RealTimeSwitch, std::string_view("\x1D\x28\x44", 3), 2, "GS ( D real-time commands:"},
}};

// One whole command found in the stream. Its bytes view the parsed stream,
// which must outlive it.
struct Command {
  const CommandEntry* entry = nullptr;
  std::size_t offset = 0;  // of its first byte in the stream
  std::string_view bytes;  // the whole command, band data included

  CommandKind kind() const { return entry->kind; }
  // Parameter byte i, counted from the first byte after the prefix.
  unsigned parameter(std::size_t i) const;
};

// GS v 0 m xL xH yL yH: the band's row length in bytes, its rows and its data.
unsigned bandBytesPerRow(const Command& band);
unsigned bandRows(const Command& band);
std::string_view bandData(const Command& band);

// The bytes after a command's prefix and parameters: a band's rows, the m and
// a b pairs of GS ( D; empty for every other command.
std::string_view commandData(const Command& command);

// GS ( D m a b...: the real-time commands it switches, a = 1 the drawer pulse
// (DLE DC4 1), a = 2 power off (DLE DC4 2).
constexpr unsigned kRealTimeSwitchFunction = 20;
constexpr unsigned kRealTimeDrawerPulse = 1;
constexpr unsigned kRealTimePowerOff = 2;

struct StreamError {
  std::size_t offset = 0;
  std::string message;
};

// The commands read before the first error, and that error if there was one.
struct ParsedStream {
  std::vector<Command> commands;
  std::optional<StreamError> error;
};

// Hands out the commands of a stream one at a time, so that a caller who
// lists or draws as it reads holds no list of them: a stream of one-byte
// commands then costs no more memory than the stream itself.
class StreamReader {
 public:
  // Reading stops with an error after maxCommands commands.
  explicit StreamReader(std::string_view stream, std::size_t maxCommands = SIZE_MAX)
      : stream_(stream), maxCommands_(maxCommands) {}

  // The next whole command; false at the end of the stream or at the first
  // error, which error() then gives.
  bool next(Command* command);
  const std::optional<StreamError>& error() const { return error_; }

 private:
  std::string_view stream_;
  std::size_t maxCommands_;
  std::size_t offset_ = 0;
  std::size_t count_ = 0;
  std::optional<StreamError> error_;
};

// Reading stops with an error after maxCommands commands, so that a stream of
// one-byte commands cannot make the list far larger than the stream itself.
ParsedStream parsePrinterStream(std::string_view stream, std::size_t maxCommands = SIZE_MAX);

// "1B 40 00" for the bytes 1B 40 00: how listings and errors show printer bytes.
std::string spacedHex(std::string_view bytes);

}  // namespace preview
