#include "preview/stream_parser.h"

#include <algorithm>
#include <cstdio>

namespace preview {

unsigned Command::parameter(std::size_t i) const {
  return static_cast<unsigned char>(bytes[entry->prefix.size() + i]);
}

unsigned bandBytesPerRow(const Command& band) { return band.parameter(1) + 256 * band.parameter(2); }

unsigned bandRows(const Command& band) { return band.parameter(3) + 256 * band.parameter(4); }

std::string_view bandData(const Command& band) { return commandData(band); }

std::string_view commandData(const Command& command) {
  return command.bytes.substr(command.entry->prefix.size() + command.entry->parameterBytes);
}

namespace {

constexpr bool prefixesAreDistinct() {
  for (const CommandEntry& a : kCommandTable) {
    for (const CommandEntry& b : kCommandTable) {
      if (&a != &b && b.prefix.substr(0, a.prefix.size()) == a.prefix) return false;
    }
  }
  return true;
}
static_assert(prefixesAreDistinct(), "a command whose bytes start another would hide it");

std::size_t commonLength(std::string_view a, std::string_view b) {
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
}

// Parameters that select something the printer has (a drawer pin, a band's
// scaling, a pulse length); any other value makes the command one it does not
// know. Only unscaled bands are understood, since the picture draws the true
// dot grid. The result is how many parameter bytes show the unknown command, 0 when it is known.
std::size_t unknownSelector(const Command& command) {
  // A command without parameters selects nothing, and its bytes may end the input.
  if (command.entry->parameterBytes == 0) return 0;
  unsigned m = command.parameter(0);
  switch (command.kind()) {
    case CommandKind::Band:
      return m == 0 || m == '0' ? 0 : 1;
    case CommandKind::DrawerKick:
      return m == 0 || m == 1 || m == '0' || m == '1' ? 0 : 1;
    case CommandKind::StatusQuery:
      return m >= 1 && m <= 4 ? 0 : 1;
    case CommandKind::DrawerPulseNow:
      if (m > 1) return 1;
      return command.parameter(1) >= 1 && command.parameter(1) <= 8 ? 0 : 2;
    default:
      return 0;
  }
}

const std::string kCutShort = "command cut short by the end of the input: ";

// How many data bytes follow the command's parameters: a band's rows, or the
// count GS ( D gives in pL pH.
std::size_t dataLength(const Command& command) {
  switch (command.kind()) {
    case CommandKind::Band:
      return std::size_t{bandBytesPerRow(command)} * bandRows(command);
    case CommandKind::RealTimeSwitch:
      return command.parameter(0) + 256 * std::size_t{command.parameter(1)};
    default:
      return 0;
  }
}

// Why the data of a GS ( D cannot be read, if it cannot: it must be the
// function 20 and whole pairs, each naming a real-time command and a switch.
std::optional<std::string> realTimeSwitchProblem(const Command& command) {
  std::string_view data = commandData(command);
  if (data.size() < 3 || data.size() % 2 == 0) {
    return "GS ( D of " + std::to_string(data.size()) + (data.size() == 1 ? " data byte" : " data bytes") +
           " is not m and whole a b pairs";
  }
  if (static_cast<unsigned char>(data[0]) != kRealTimeSwitchFunction) {
    return "unknown command " + spacedHex(command.bytes.substr(0, command.entry->prefix.size() + 3));
  }
  for (std::size_t i = 1; i + 1 < data.size(); i += 2) {
    unsigned a = static_cast<unsigned char>(data[i]), b = static_cast<unsigned char>(data[i + 1]);
    if ((a != kRealTimeDrawerPulse && a != kRealTimePowerOff) || b > 1) {
      return "GS ( D pair " + spacedHex(data.substr(i, 2)) + " switches no real-time command";
    }
  }
  return std::nullopt;
}

// The command at the start of rest, or why none can be read there.
std::optional<std::string> readCommand(std::string_view rest, Command* command) {
  const CommandEntry* entry = nullptr;
  std::size_t matched = 0;  // the most bytes any command shares with the input here
  for (const CommandEntry& candidate : kCommandTable) {
    std::size_t n = commonLength(candidate.prefix, rest);
    if (n == candidate.prefix.size()) {
      entry = &candidate;
      break;
    }
    matched = std::max(matched, n);
  }
  if (!entry) {
    if (matched == rest.size()) return kCutShort + spacedHex(rest);
    return "unknown command " + spacedHex(rest.substr(0, matched + 1));
  }
  std::size_t length = entry->prefix.size() + entry->parameterBytes;
  if (rest.size() < length) return kCutShort + spacedHex(rest);

  *command = Command{entry, 0, rest.substr(0, length)};
  if (std::size_t shown = unknownSelector(*command)) {
    return "unknown command " + spacedHex(rest.substr(0, entry->prefix.size() + shown));
  }
  std::size_t dataBytes = dataLength(*command);
  std::string have = std::to_string(rest.size() - length);
  if (entry->kind == CommandKind::Band) {
    std::string size = std::to_string(bandBytesPerRow(*command)) + " x " + std::to_string(bandRows(*command));
    if (dataBytes == 0) return "GS v 0 band of " + size + " bytes holds no dots";
    if (rest.size() - length < dataBytes) {
      return "GS v 0 band needs " + size + " = " + std::to_string(dataBytes) + " data bytes, the input has " + have;
    }
  } else if (rest.size() - length < dataBytes) {
    return "GS ( D needs " + std::to_string(dataBytes) + " data bytes, the input has " +
           have;
  }
  command->bytes = rest.substr(0, length + dataBytes);
  if (entry->kind == CommandKind::RealTimeSwitch) return realTimeSwitchProblem(*command);
  return std::nullopt;
}

}  // namespace

std::string spacedHex(std::string_view bytes) {
  std::string text;
  char cell[4];
  for (unsigned char b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X", b);
    if (!text.empty()) text += ' ';
    text += cell;
  }
  return text;
}

bool StreamReader::next(Command* command) {
  if (error_ || offset_ >= stream_.size()) return false;
  if (count_ == maxCommands_) {
    error_ = StreamError{offset_, "more than " + std::to_string(maxCommands_) + " commands; the rest is not read"};
    return false;
  }
  if (std::optional<std::string> problem = readCommand(stream_.substr(offset_), command)) {
    error_ = StreamError{offset_, *problem};
    return false;
  }
  command->offset = offset_;
  offset_ += command->bytes.size();
  ++count_;
  return true;
}

ParsedStream parsePrinterStream(std::string_view stream, std::size_t maxCommands) {
  ParsedStream parsed;
  StreamReader reader(stream, maxCommands);
  Command command;
  while (reader.next(&command)) parsed.commands.push_back(command);
  parsed.error = reader.error();
  return parsed;
}

}  // namespace preview
