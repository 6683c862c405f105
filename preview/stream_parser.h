// Reads a printer byte stream command by command, as the receipt printer does,
// against one table of the commands a receipt printer knows, those tillprint sends marked.
#pragma once

#include <array>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

enum class CommandKind {
  // The commands tillprint sends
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
  // Text mode, as point-of-sale software sends it
  Text,
  LineFeed,
  CarriageReturn,
  Tab,
  PrintPage,
  FeedLines,
  CharacterSpacing,
  PrintMode,
  AbsolutePosition,
  RelativePosition,
  Underline,
  DefaultLineSpacing,
  LineSpacing,
  TabStops,
  Emphasised,
  DoubleStrike,
  Font,
  InternationalSet,
  CodePage,
  Rotate,
  Alignment,
  UpsideDown,
  CharacterSize,
  Reverse,
  LeftMargin,
  AreaWidth,
  BitImage,
  Barcode,
  BarcodeHeight,
  BarcodeWidth,
  HriPosition,
  HriFont,
  QrCode,
  Graphics,
  NvImage,
  // Answered by the virtual printer
  PrinterId,
  TransmitStatus,
  AutoStatusBack,
  // Read by their length and listed, with no effect on the paper
  ListedOnly,
  // Bytes no printer accepts, skipped up to the next ESC, GS, FS or DLE
  Unreadable,
};

// How many bytes follow a command's prefix.
enum class Length {
  Fixed,         // parameterBytes
  Band,          // GS v 0 m xL xH yL yH, then xL+256xH times yL+256yH bytes
  CountLH,       // pL pH, then that many bytes
  Count4,        // p1 p2 p3 p4 (low first), then that many bytes
  BitImage,      // ESC * m nL nH: n columns of 1 byte (m 0, 1) or 3 bytes (m 32, 33)
  Barcode,       // GS k m: m 0-6 data up to NUL; m 65-79 n then n bytes
  UpToNul,       // ESC D: up to 32 tab stops ending in NUL
  UserCharacters,  // ESC & y c1 c2, then for each character x and y times x bytes
  DownloadImage,   // GS * x y, then x times y times 8 bytes
};

// Which readers know a command: the filter's own stream is held to the
// commands tillprint sends, a printer reads them all.
enum class Vocabulary { Filter, Printer };

// One row of the command table: the bytes that name a command, how many
// parameter bytes follow them, and what the listing calls it.
struct CommandEntry {
  CommandKind kind;
  std::string_view prefix;
  std::size_t parameterBytes;  // for the counted lengths only the count; the data follows
  const char* meaning;
  Length length = Length::Fixed;
  bool filter = false;  // one of the commands tillprint sends
};

// The table itself; among the rows a vocabulary knows the longest prefix
// that the input starts with names the command.
extern const std::vector<CommandEntry>& commandTable();

// One whole command found in the stream. Its bytes view the parsed stream,
// which must outlive it.
struct Command {
  const CommandEntry* entry = nullptr;
  std::size_t offset = 0;  // of its first byte in the stream
  std::string_view bytes;  // the whole command, band data included
  // Why an Unreadable command could not be read
  std::shared_ptr<const std::string> problem;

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
  // The filter's vocabulary stops at the first error; the printer's lists
  // an unreadable stretch as a command and reads on, as a printer resynchronises.
  explicit StreamReader(std::string_view stream, std::size_t maxCommands = SIZE_MAX,
                        Vocabulary vocabulary = Vocabulary::Filter)
      : stream_(stream), maxCommands_(maxCommands), vocabulary_(vocabulary) {}

  // The next whole command; false at the end of the stream or at the first
  // error, which error() then gives.
  bool next(Command* command);
  // The first error: where reading stopped, or the first stretch skipped.
  const std::optional<StreamError>& error() const { return error_; }
  // Reading stopped because the input ended inside a command, which more
  // bytes may complete; where that command starts.
  std::optional<std::size_t> cutShortAt() const { return cutShortAt_; }

 private:
  std::string_view stream_;
  std::size_t maxCommands_;
  std::size_t offset_ = 0;
  Vocabulary vocabulary_;
  std::size_t count_ = 0;
  bool stopped_ = false;
  std::optional<std::size_t> cutShortAt_;
  std::optional<StreamError> error_;
};

// Reading stops with an error after maxCommands commands, so that a stream of
// one-byte commands cannot make the list far larger than the stream itself.
ParsedStream parsePrinterStream(std::string_view stream, std::size_t maxCommands = SIZE_MAX,
                                Vocabulary vocabulary = Vocabulary::Filter);

// "1B 40 00" for the bytes 1B 40 00: how listings and errors show printer bytes.
std::string spacedHex(std::string_view bytes);

}  // namespace preview
