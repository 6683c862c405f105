#include "preview/command_listing.h"

#include <cstdio>

namespace preview {

namespace {

// "1 row", "24 rows".
std::string counted(unsigned n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

std::string feedText(unsigned dots, unsigned dpi) {
  char millimetres[32];
  std::snprintf(millimetres, sizeof millimetres, "%.1f", dots * 25.4 / dpi);
  return " " + counted(dots, "dot") + " (" + millimetres + " mm at " + std::to_string(dpi) + " dpi)";
}

// Pin 2 is selected by an even m ('0' included), pin 5 by an odd one; the
// pulse times count in 2 ms steps.
std::string drawerText(const Command& kick) {
  return " pin " + std::to_string(kick.parameter(0) % 2 ? 5 : 2) + " (on " +
         std::to_string(kick.parameter(1) * 2) + " ms, off " + std::to_string(kick.parameter(2) * 2) +
         " ms)";
}

const char* const kStatusNames[] = {"printer", "offline cause", "error cause", "paper sensor"};

// "drawer pulse off, power off on": each pair of GS ( D in the order sent.
std::string realTimeSwitchText(const Command& command) {
  std::string_view data = commandData(command);
  std::string text;
  for (std::size_t i = 1; i + 1 < data.size(); i += 2) {
    text += i == 1 ? " " : ", ";
    text += static_cast<unsigned char>(data[i]) == kRealTimeDrawerPulse ? "drawer pulse" : "power off";
    text += data[i + 1] ? " on" : " off";
  }
  return text;
}

// Text as the bytes came: printable ASCII as itself, any other byte as \xNN,
// since the character it prints depends on the code page selected then.
std::string quotedText(std::string_view bytes) {
  std::string text = " \"";
  char cell[8];
  for (unsigned char b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      text += static_cast<char>(b);
    } else {
      std::snprintf(cell, sizeof cell, "\\x%02X", b);
      text += cell;
    }
  }
  return text + "\"";
}

// The systems of GS k m, for m 0-6 and 65-79 alike.
const char* barcodeSystem(unsigned m) {
  static const char* const kNames[] = {"UPC-A", "UPC-E", "EAN-13", "EAN-8", "CODE39", "ITF", "CODABAR",
                                       "CODE93", "CODE128", "GS1-128", "GS1 DataBar omnidirectional",
                                       "GS1 DataBar truncated", "GS1 DataBar limited", "GS1 DataBar expanded",
                                       "CODE128 auto"};
  if (m <= 6) return kNames[m];
  if (m >= 65 && m - 65 < sizeof kNames / sizeof *kNames) return kNames[m - 65];
  return "unknown";
}

// The plain numbers of a command's parameters, as sent: "ESC a alignment 1".
std::string parameterValues(const Command& command) {
  std::string text;
  for (std::size_t i = 0; i < command.entry->parameterBytes; ++i) text += " " + std::to_string(command.parameter(i));
  return text;
}

std::string details(const Command& command, unsigned dpi) {
  switch (command.kind()) {
    case CommandKind::Text:
      return quotedText(command.bytes);
    case CommandKind::Unreadable:
      return " " + counted(static_cast<unsigned>(command.bytes.size()), "byte") + " skipped: " + *command.problem;
    case CommandKind::Barcode: {
      std::string_view data = commandData(command);
      unsigned m = command.parameter(0);
      if (m <= 6) data = data.substr(0, data.size() - 1);  // the NUL that ends it
      else data = data.substr(1);                          // its count
      return std::string(" ") + barcodeSystem(m) + quotedText(data);
    }
    case CommandKind::BitImage:
      return " mode " + std::to_string(command.parameter(0)) + ", " +
             counted(command.parameter(1) + 256 * command.parameter(2), "column");
    case CommandKind::QrCode:
    case CommandKind::Graphics: {
      std::string_view data = commandData(command);
      std::string text = " " + counted(static_cast<unsigned>(data.size()), "byte");
      // cn fn for GS ( k, m fn for GS ( L and GS 8 L
      if (data.size() >= 2) {
        text += " (function " + std::to_string(static_cast<unsigned char>(data[1])) + ")";
      }
      return text;
    }
    case CommandKind::TabStops:
      return " " + counted(static_cast<unsigned>(commandData(command).size() - 1), "stop");
    case CommandKind::Cut:
      // GS V carries the feed past the cutter; ESC i and ESC m have nothing.
      return command.entry->parameterBytes ? " " + std::to_string(command.parameter(0)) : "";
    case CommandKind::StatusQuery:
      return " " + std::to_string(command.parameter(0)) + " (" + kStatusNames[command.parameter(0) - 1] + ")";
    case CommandKind::RealTimeSwitch:
      return realTimeSwitchText(command);
    case CommandKind::Density:
    case CommandKind::PaperType:
      return " " + std::to_string(command.parameter(0));
    case CommandKind::DrawerKick:
      return drawerText(command);
    case CommandKind::DrawerPulseNow:
      return " pin " + std::to_string(command.parameter(0) ? 5 : 2) + " (on and off " +
             std::to_string(command.parameter(1) * 100) + " ms)";
    case CommandKind::Beep:
      return " " + counted(command.parameter(0), "time") + ", length " + std::to_string(command.parameter(1));
    case CommandKind::Feed:
      return feedText(command.parameter(0), dpi);
    case CommandKind::Band:
      return " " + counted(bandBytesPerRow(command), "byte") + " x " + counted(bandRows(command), "row");
    default:
      if (command.entry->length == Length::Fixed) return parameterValues(command);
      return " " + counted(static_cast<unsigned>(commandData(command).size()), "data byte");
  }
}

}  // namespace

std::string listingLine(const Command& command, unsigned dpi, unsigned headDots) {
  std::string line = std::to_string(command.offset) + " " + command.entry->meaning + details(command, dpi);
  if (headDots && command.kind() == CommandKind::Band && bandBytesPerRow(command) * 8u > headDots) {
    unsigned dots = bandBytesPerRow(command) * 8u;
    line += " (" + std::to_string(dots) + " dots: " + std::to_string(dots - headDots) + " past the " +
            std::to_string(headDots) + "-dot head are lost)";
  }
  return line;
}

std::string listingText(const ParsedStream& parsed, unsigned dpi, unsigned headDots) {
  std::string text;
  for (const Command& command : parsed.commands) text += listingLine(command, dpi, headDots) + "\n";
  return text;
}

std::string errorLine(const StreamError& error) {
  return "tillprint-preview: offset " + std::to_string(error.offset) + ": " + error.message;
}

}  // namespace preview
