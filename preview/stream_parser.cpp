#include "preview/stream_parser.h"

#include <algorithm>
#include <cstdio>

namespace preview {

unsigned Command::parameter(std::size_t i) const {
  return static_cast<unsigned char>(bytes[entry->prefix.size() + i]);
}

unsigned bandBytesPerRow(const Command& band) { return band.parameter(1) + 256 * band.parameter(2); }

unsigned bandRows(const Command& band) { return band.parameter(3) + 256 * band.parameter(4); }

std::string_view bandData(const Command& band) {
  return band.bytes.substr(band.entry->prefix.size() + band.entry->parameterBytes);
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
// scaling); any other value makes the command one it does not know. Only
// unscaled bands are understood, since the picture draws the true dot grid.
bool knownSelector(const Command& command) {
  unsigned m = command.parameter(0);
  switch (command.kind()) {
    case CommandKind::Band:
      return m == 0 || m == '0';
    case CommandKind::DrawerKick:
      return m == 0 || m == 1 || m == '0' || m == '1';
    default:
      return true;
  }
}

const std::string kCutShort = "command cut short by the end of the input: ";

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
  if (!knownSelector(*command)) return "unknown command " + spacedHex(rest.substr(0, entry->prefix.size() + 1));
  if (entry->kind == CommandKind::Band) {
    std::size_t dataBytes = std::size_t{bandBytesPerRow(*command)} * bandRows(*command);
    std::string size = std::to_string(bandBytesPerRow(*command)) + " x " + std::to_string(bandRows(*command));
    if (dataBytes == 0) return "GS v 0 band of " + size + " bytes holds no dots";
    if (rest.size() - length < dataBytes) {
      return "GS v 0 band needs " + size + " = " + std::to_string(dataBytes) + " data bytes, the input has " +
             std::to_string(rest.size() - length);
    }
    command->bytes = rest.substr(0, length + dataBytes);
  }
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


ParsedStream parsePrinterStream(std::string_view stream) {
  ParsedStream parsed;
  std::size_t offset = 0;
  while (offset < stream.size()) {
    Command command;
    if (std::optional<std::string> problem = readCommand(stream.substr(offset), &command)) {
      parsed.error = StreamError{offset, *problem};
      break;
    }
    command.offset = offset;
    parsed.commands.push_back(command);
    offset += command.bytes.size();
  }
  return parsed;
}

}  // namespace preview
