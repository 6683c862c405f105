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

std::string details(const Command& command, unsigned dpi) {
  switch (command.kind()) {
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
      return "";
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
