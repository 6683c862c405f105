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

using K = CommandKind;
using L = Length;
using std::string_view;

// Rows the filter's stream is held to: what tillprint sends.
const CommandEntry kFilterRows[] = {
    {K::Initialise, string_view("\x1B\x40", 2), 0, "ESC @ initialise", L::Fixed, true},
    {K::Density, string_view("\x1F\x28\x73\x01\x00", 5), 1, "density level", L::Fixed, true},
    {K::Cut, string_view("\x1B\x69", 2), 0, "ESC i cut", L::Fixed, true},
    {K::Cut, string_view("\x1B\x6D", 2), 0, "ESC m cut", L::Fixed, true},
    // GS V m n with m 65 or 66: feed to the cutter and n motion units more, then cut
    {K::Cut, string_view("\x1D\x56\x41", 3), 1, "GS V full cut, feed", L::Fixed, true},
    {K::Cut, string_view("\x1D\x56\x42", 3), 1, "GS V partial cut, feed", L::Fixed, true},
    // m t1 t2: connector pin, pulse on and off times
    {K::DrawerKick, string_view("\x1B\x70", 2), 3, "ESC p drawer kick", L::Fixed, true},
    // n t: number of beeps and their length
    {K::Beep, string_view("\x1B\x42", 2), 2, "ESC B beep", L::Fixed, true},
    {K::Feed, string_view("\x1B\x4A", 2), 1, "ESC J feed", L::Fixed, true},
    {K::EndOfPage, string_view("\x1D\x0C", 2), 0, "GS FF end of page", L::Fixed, true},
    // ESC "##PPTY" n
    {K::PaperType, string_view("\x1B\x23\x23\x50\x50\x54\x59", 7), 1, "paper type", L::Fixed, true},
    {K::StartOfPage, string_view("\x00", 1), 0, "NUL start of page", L::Fixed, true},
    // m xL xH yL yH, then (xL + 256 xH) * (yL + 256 yH) data bytes
    {K::Band, string_view("\x1D\x76\x30", 3), 5, "GS v 0 band", L::Band, true},
    // DLE EOT n: a real-time status query, answered at once with one byte
    {K::StatusQuery, string_view("\x10\x04", 2), 1, "DLE EOT status query", L::Fixed, true},
    // DLE DC4 1 m t: a real-time drawer pulse on pin m, t x 100 ms on and off
    {K::DrawerPulseNow, string_view("\x10\x14\x01", 3), 2, "DLE DC4 drawer pulse", L::Fixed, true},
    // GS ( D pL pH, then m (20) and pairs a b that switch a real-time command off (b 0) or on (b 1)
    {K::RealTimeSwitch, string_view("\x1D\x28\x44", 3), 2, "GS ( D real-time commands:", L::CountLH, true},
};

// The rest of what a receipt printer reads.
const CommandEntry kPrinterRows[] = {
    {K::Tab, string_view("\x09", 1), 0, "HT tab"},
    {K::LineFeed, string_view("\x0A", 1), 0, "LF print line"},
    {K::PrintPage, string_view("\x0C", 1), 0, "FF print"},
    {K::CarriageReturn, string_view("\x0D", 1), 0, "CR (ignored)"},
    {K::ListedOnly, string_view("\x18", 1), 0, "CAN cancel page data"},
    {K::ListedOnly, string_view("\x1B\x0C", 2), 0, "ESC FF print page"},
    {K::CharacterSpacing, string_view("\x1B\x20", 2), 1, "ESC SP character spacing"},
    {K::PrintMode, string_view("\x1B\x21", 2), 1, "ESC ! print mode"},
    {K::AbsolutePosition, string_view("\x1B\x24", 2), 2, "ESC $ position"},
    {K::ListedOnly, string_view("\x1B\x25", 2), 1, "ESC % user characters"},
    {K::ListedOnly, string_view("\x1B\x26", 2), 3, "ESC & define user characters", L::UserCharacters},
    {K::BitImage, string_view("\x1B\x2A", 2), 3, "ESC * bit image", L::BitImage},
    {K::Underline, string_view("\x1B\x2D", 2), 1, "ESC - underline"},
    // ESC 4 n: italic on the printers that have it; drawn upright here
    {K::ListedOnly, string_view("\x1B\x34", 2), 1, "ESC 4 italic"},
    {K::DefaultLineSpacing, string_view("\x1B\x32", 2), 0, "ESC 2 default line spacing"},
    {K::LineSpacing, string_view("\x1B\x33", 2), 1, "ESC 3 line spacing"},
    {K::ListedOnly, string_view("\x1B\x3C", 2), 0, "ESC < return home"},
    {K::ListedOnly, string_view("\x1B\x3D", 2), 1, "ESC = peripheral device"},
    {K::ListedOnly, string_view("\x1B\x3F", 2), 1, "ESC ? cancel user character"},
    {K::TabStops, string_view("\x1B\x44", 2), 0, "ESC D tab stops", L::UpToNul},
    {K::Emphasised, string_view("\x1B\x45", 2), 1, "ESC E emphasised"},
    {K::DoubleStrike, string_view("\x1B\x47", 2), 1, "ESC G double-strike"},
    {K::ListedOnly, string_view("\x1B\x4B", 2), 1, "ESC K reverse feed"},
    {K::ListedOnly, string_view("\x1B\x4C", 2), 0, "ESC L page mode"},
    {K::Font, string_view("\x1B\x4D", 2), 1, "ESC M font"},
    {K::InternationalSet, string_view("\x1B\x52", 2), 1, "ESC R international set"},
    {K::ListedOnly, string_view("\x1B\x53", 2), 0, "ESC S standard mode"},
    {K::ListedOnly, string_view("\x1B\x54", 2), 1, "ESC T page direction"},
    {K::ListedOnly, string_view("\x1B\x55", 2), 1, "ESC U unidirectional printing"},
    {K::Rotate, string_view("\x1B\x56", 2), 1, "ESC V 90-degree rotation"},
    {K::ListedOnly, string_view("\x1B\x57", 2), 8, "ESC W page area"},
    {K::RelativePosition, string_view("\x1B\x5C", 2), 2, "ESC \\ relative position"},
    {K::Alignment, string_view("\x1B\x61", 2), 1, "ESC a alignment"},
    {K::ListedOnly, string_view("\x1B\x63\x30", 3), 1, "ESC c 0 paper type for printing"},
    {K::ListedOnly, string_view("\x1B\x63\x31", 3), 1, "ESC c 1 paper type for settings"},
    {K::ListedOnly, string_view("\x1B\x63\x33", 3), 1, "ESC c 3 paper sensors for paper-end signals"},
    {K::ListedOnly, string_view("\x1B\x63\x34", 3), 1, "ESC c 4 paper sensors to stop printing"},
    {K::ListedOnly, string_view("\x1B\x63\x35", 3), 1, "ESC c 5 panel keys"},
    {K::FeedLines, string_view("\x1B\x64", 2), 1, "ESC d feed lines"},
    {K::ListedOnly, string_view("\x1B\x65", 2), 1, "ESC e reverse feed lines"},
    {K::ListedOnly, string_view("\x1B\x72", 2), 1, "ESC r print colour"},
    {K::CodePage, string_view("\x1B\x74", 2), 1, "ESC t code page"},
    {K::ListedOnly, string_view("\x1B\x75", 2), 1, "ESC u peripheral status"},
    {K::ListedOnly, string_view("\x1B\x76", 2), 0, "ESC v paper sensor status"},
    {K::UpsideDown, string_view("\x1B\x7B", 2), 1, "ESC { upside-down"},
    {K::ListedOnly, string_view("\x1B\x28\x41", 3), 2, "ESC ( A beeper", L::CountLH},
    {K::CharacterSize, string_view("\x1D\x21", 2), 1, "GS ! character size"},
    {K::ListedOnly, string_view("\x1D\x24", 2), 2, "GS $ vertical position"},
    {K::ListedOnly, string_view("\x1D\x28\x41", 3), 2, "GS ( A test print", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x43", 3), 2, "GS ( C user memory", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x45", 3), 2, "GS ( E user setup", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x48", 3), 2, "GS ( H response", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x4B", 3), 2, "GS ( K print control", L::CountLH},
    {K::Graphics, string_view("\x1D\x28\x4C", 3), 2, "GS ( L graphics", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x4D", 3), 2, "GS ( M customise", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x4E", 3), 2, "GS ( N character style", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x50", 3), 2, "GS ( P page mode", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x28\x51", 3), 2, "GS ( Q graphics commands", L::CountLH},
    {K::QrCode, string_view("\x1D\x28\x6B", 3), 2, "GS ( k 2D code", L::CountLH},
    {K::ListedOnly, string_view("\x1D\x2A", 2), 2, "GS * define downloaded image", L::DownloadImage},
    {K::ListedOnly, string_view("\x1D\x2F", 2), 1, "GS / print downloaded image"},
    {K::ListedOnly, string_view("\x1D\x3A", 2), 0, "GS : macro"},
    {K::Graphics, string_view("\x1D\x38\x4C", 3), 4, "GS 8 L graphics", L::Count4},
    {K::Reverse, string_view("\x1D\x42", 2), 1, "GS B reverse"},
    {K::HriPosition, string_view("\x1D\x48", 2), 1, "GS H barcode text position"},
    {K::PrinterId, string_view("\x1D\x49", 2), 1, "GS I printer ID"},
    {K::LeftMargin, string_view("\x1D\x4C", 2), 2, "GS L left margin"},
    {K::ListedOnly, string_view("\x1D\x50", 2), 2, "GS P motion units"},
    {K::ListedOnly, string_view("\x1D\x54", 2), 1, "GS T start of line"},
    // GS V m with m 0, 1, 48, 49: cut at once
    {K::Cut, string_view("\x1D\x56", 2), 1, "GS V cut"},
    {K::AreaWidth, string_view("\x1D\x57", 2), 2, "GS W print area width"},
    {K::ListedOnly, string_view("\x1D\x5C", 2), 2, "GS \\ vertical relative position"},
    {K::ListedOnly, string_view("\x1D\x5E", 2), 3, "GS ^ execute macro"},
    {K::AutoStatusBack, string_view("\x1D\x61", 2), 1, "GS a automatic status back"},
    {K::ListedOnly, string_view("\x1D\x62", 2), 1, "GS b smoothing"},
    {K::HriFont, string_view("\x1D\x66", 2), 1, "GS f barcode text font"},
    {K::ListedOnly, string_view("\x1D\x67\x30", 3), 3, "GS g 0 clear maintenance counter"},
    {K::ListedOnly, string_view("\x1D\x67\x32", 3), 3, "GS g 2 transmit maintenance counter"},
    {K::BarcodeHeight, string_view("\x1D\x68", 2), 1, "GS h barcode height"},
    {K::ListedOnly, string_view("\x1D\x6A", 2), 1, "GS j automatic status back of ink"},
    {K::Barcode, string_view("\x1D\x6B", 2), 1, "GS k barcode", L::Barcode},
    {K::TransmitStatus, string_view("\x1D\x72", 2), 1, "GS r status"},
    {K::BarcodeWidth, string_view("\x1D\x77", 2), 1, "GS w barcode module width"},
    {K::ListedOnly, string_view("\x1C\x21", 2), 1, "FS ! Kanji print mode"},
    {K::ListedOnly, string_view("\x1C\x26", 2), 0, "FS & Kanji mode on"},
    {K::ListedOnly, string_view("\x1C\x2D", 2), 1, "FS - Kanji underline"},
    {K::ListedOnly, string_view("\x1C\x2E", 2), 0, "FS . Kanji mode off"},
    {K::ListedOnly, string_view("\x1C\x43", 2), 1, "FS C Kanji code system"},
    {K::ListedOnly, string_view("\x1C\x53", 2), 2, "FS S Kanji spacing"},
    {K::ListedOnly, string_view("\x1C\x57", 2), 1, "FS W Kanji quadruple size"},
    {K::ListedOnly, string_view("\x1C\x28\x41", 3), 2, "FS ( A Kanji character style", L::CountLH},
    {K::ListedOnly, string_view("\x1C\x28\x43", 3), 2, "FS ( C character encoding", L::CountLH},
    {K::ListedOnly, string_view("\x1C\x28\x45", 3), 2, "FS ( E receipt enhancement", L::CountLH},
    {K::ListedOnly, string_view("\x1C\x28\x4C", 3), 2, "FS ( L label paper", L::CountLH},
    {K::NvImage, string_view("\x1C\x70", 2), 2, "FS p print NV image"},
    {K::ListedOnly, string_view("\x10\x05", 2), 1, "DLE ENQ real-time request"},
    // DLE DC4 fn a b: power off (2 1 8), clear the buffer (8 ...) and the others
    {K::ListedOnly, string_view("\x10\x14", 2), 3, "DLE DC4 real-time function"},
    {K::ListedOnly, string_view("\x10\x14\x08", 3), 7, "DLE DC4 8 clear buffers"},
};

}  // namespace

const std::vector<CommandEntry>& commandTable() {
  static const std::vector<CommandEntry> table = [] {
    std::vector<CommandEntry> rows(std::begin(kFilterRows), std::end(kFilterRows));
    rows.insert(rows.end(), std::begin(kPrinterRows), std::end(kPrinterRows));
    return rows;
  }();
  return table;
}

namespace {

bool knows(Vocabulary vocabulary, const CommandEntry& entry) {
  return vocabulary == Vocabulary::Printer || entry.filter;
}

std::size_t commonLength(std::string_view a, std::string_view b) {
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
}

// Parameters that select something the printer has (a drawer pin, a band's
// scaling, a pulse length); any other value makes the command one it does not
// know. The filter sends only unscaled bands. The result is how many
// parameter bytes show the unknown command, 0 when it is known.
std::size_t unknownSelector(const Command& command, Vocabulary vocabulary) {
  // A command without parameters selects nothing, and its bytes may end the input.
  if (command.entry->parameterBytes == 0) return 0;
  unsigned m = command.parameter(0);
  switch (command.kind()) {
    case CommandKind::Band:
      if (vocabulary == Vocabulary::Printer) return m <= 3 || (m >= '0' && m <= '3') ? 0 : 1;
      return m == 0 || m == '0' ? 0 : 1;
    case CommandKind::DrawerKick:
      return m == 0 || m == 1 || m == '0' || m == '1' ? 0 : 1;
    case CommandKind::StatusQuery:
      return m >= 1 && m <= 4 ? 0 : 1;
    case CommandKind::DrawerPulseNow:
      if (m > 1) return 1;
      return command.parameter(1) >= 1 && command.parameter(1) <= 8 ? 0 : 2;
    case CommandKind::Cut:
      // GS V m: 0, 1, 48, 49 cut at once; 65, 66 with the feed have rows of their own
      if (command.entry->prefix.size() == 2) return m == 0 || m == 1 || m == '0' || m == '1' ? 0 : 1;
      return 0;
    case CommandKind::BitImage:
      return m == 0 || m == 1 || m == 32 || m == 33 ? 0 : 1;
    case CommandKind::Barcode:
      return m <= 6 || (m >= 65 && m <= 79) ? 0 : 1;
    default:
      return 0;
  }
}

constexpr std::size_t kMaxBarcodeCharacters = 255;

const std::string kCutShort = "command cut short by the end of the input: ";

std::size_t countLH(const Command& command, std::size_t at = 0) {
  return command.parameter(at) + 256 * std::size_t{command.parameter(at + 1)};
}

// How many data bytes follow the command's parameters, when the parameters
// alone give it; commands whose data ends at a marker are measured in readCommand.
std::size_t dataLength(const Command& command) {
  switch (command.entry->length) {
    case Length::Band:
      return std::size_t{bandBytesPerRow(command)} * bandRows(command);
    case Length::CountLH:
      return countLH(command);
    case Length::Count4:
      return countLH(command) + (std::size_t{command.parameter(2)} << 16) + (std::size_t{command.parameter(3)} << 24);
    case Length::BitImage:
      return countLH(command, 1) * (command.parameter(0) >= 32 ? 3 : 1);
    case Length::DownloadImage:
      return std::size_t{command.parameter(0)} * command.parameter(1) * 8;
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

// The length of data that ends at a marker or is counted inside it (GS k,
// ESC D, ESC &), or nothing when the input ends first.
std::optional<std::size_t> markedLength(const Command& command, std::string_view rest, std::string* problem) {
  std::size_t start = command.bytes.size();
  switch (command.entry->length) {
    case Length::Barcode: {
      if (command.parameter(0) <= 6) {
        // No system of these takes more than 255 characters: the printer
        // gives up there rather than wait for a NUL that may never come.
        std::size_t nul = rest.find('\0', start);
        if ((nul == std::string_view::npos ? rest.size() : nul) - start > kMaxBarcodeCharacters) {
          *problem = "GS k data runs past " + std::to_string(kMaxBarcodeCharacters) + " bytes without its NUL";
          return std::nullopt;
        }
        if (nul == std::string_view::npos) return std::nullopt;
        return nul + 1 - start;
      }
      if (rest.size() <= start) return std::nullopt;
      return 1 + std::size_t{static_cast<unsigned char>(rest[start])};
    }
    case Length::UpToNul: {
      // At most 32 stops, then the NUL
      std::size_t nul = rest.find('\0', start);
      if (nul == std::string_view::npos) {
        if (rest.size() - start > 32) *problem = "ESC D holds more than 32 tab stops";
        return std::nullopt;
      }
      if (nul - start > 32) {
        *problem = "ESC D holds more than 32 tab stops";
        return std::nullopt;
      }
      return nul + 1 - start;
    }
    case Length::UserCharacters: {
      // y c1 c2: y bytes a column, characters c1 to c2, each x then x columns
      unsigned y = command.parameter(0), c1 = command.parameter(1), c2 = command.parameter(2);
      if (y < 1 || y > 3 || c1 < 32 || c2 > 126 || c1 > c2) {
        *problem = "unknown command " + spacedHex(command.bytes);
        return std::nullopt;
      }
      std::size_t at = start;
      for (unsigned c = c1; c <= c2; ++c) {
        if (rest.size() <= at) return std::nullopt;
        at += 1 + std::size_t{y} * static_cast<unsigned char>(rest[at]);
      }
      return at - start;
    }
    default:
      return dataLength(command);
  }
}

// A text byte: one the printer prints as a character.
bool printable(unsigned char byte) { return byte >= 0x20; }

// The command at the start of rest, or why none can be read there.
std::optional<std::string> readCommand(std::string_view rest, Vocabulary vocabulary, Command* command,
                                       bool* cutShort) {
  *cutShort = false;
  static const CommandEntry kText = {CommandKind::Text, std::string_view(), 0, "text"};
  if (vocabulary == Vocabulary::Printer && printable(static_cast<unsigned char>(rest[0]))) {
    std::size_t end = 1;
    while (end < rest.size() && printable(static_cast<unsigned char>(rest[end]))) ++end;
    *command = Command{&kText, 0, rest.substr(0, end), nullptr};
    return std::nullopt;
  }
  const CommandEntry* entry = nullptr;
  std::size_t matched = 0;  // the most bytes any command shares with the input here
  for (const CommandEntry& candidate : commandTable()) {
    if (!knows(vocabulary, candidate)) continue;
    std::size_t n = commonLength(candidate.prefix, rest);
    if (n == candidate.prefix.size()) {
      if (!entry || n > entry->prefix.size()) entry = &candidate;
    } else {
      matched = std::max(matched, n);
    }
  }
  // A longer command that the input ends inside of may still come whole.
  if (matched == rest.size() && (!entry || matched > entry->prefix.size())) {
    *cutShort = true;
    return kCutShort + spacedHex(rest);
  }
  if (!entry) return "unknown command " + spacedHex(rest.substr(0, matched + 1));
  std::size_t length = entry->prefix.size() + entry->parameterBytes;
  if (rest.size() < length) {
    *cutShort = true;
    return kCutShort + spacedHex(rest);
  }

  *command = Command{entry, 0, rest.substr(0, length), nullptr};
  if (std::size_t shown = unknownSelector(*command, vocabulary)) {
    return "unknown command " + spacedHex(rest.substr(0, entry->prefix.size() + shown));
  }
  std::string problem;
  std::optional<std::size_t> data = markedLength(*command, rest, &problem);
  if (!problem.empty()) return problem;
  if (!data) {
    *cutShort = true;
    return kCutShort + spacedHex(rest.substr(0, std::min<std::size_t>(rest.size(), 16)));
  }
  std::size_t dataBytes = *data;
  std::string have = std::to_string(rest.size() - length);
  if (entry->kind == CommandKind::Band) {
    std::string size = std::to_string(bandBytesPerRow(*command)) + " x " + std::to_string(bandRows(*command));
    if (dataBytes == 0) return "GS v 0 band of " + size + " bytes holds no dots";
    if (rest.size() - length < dataBytes) {
      *cutShort = true;
      return "GS v 0 band needs " + size + " = " + std::to_string(dataBytes) + " data bytes, the input has " + have;
    }
  } else if (rest.size() - length < dataBytes) {
    *cutShort = true;
    std::string name = entry->kind == CommandKind::RealTimeSwitch ? "GS ( D" : spacedHex(entry->prefix);
    return name + " needs " + std::to_string(dataBytes) + " data bytes, the input has " + have;
  }
  command->bytes = rest.substr(0, length + dataBytes);
  if (entry->kind == CommandKind::RealTimeSwitch) return realTimeSwitchProblem(*command);
  return std::nullopt;
}

// Where a printer that met a byte it could not read takes up again: at the
// next byte that starts a command, ESC, GS, FS or DLE.
std::size_t resynchronise(std::string_view stream, std::size_t from) {
  for (std::size_t i = from; i < stream.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(stream[i]);
    if (b == 0x1B || b == 0x1D || b == 0x1C || b == 0x10) return i;
  }
  return stream.size();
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
  if (stopped_ || offset_ >= stream_.size()) return false;
  if (count_ == maxCommands_) {
    error_ = StreamError{offset_, "more than " + std::to_string(maxCommands_) + " commands; the rest is not read"};
    stopped_ = true;
    return false;
  }
  bool cutShort = false;
  if (std::optional<std::string> problem = readCommand(stream_.substr(offset_), vocabulary_, command, &cutShort)) {
    if (!error_) error_ = StreamError{offset_, *problem};
    if (vocabulary_ == Vocabulary::Filter || cutShort) {
      if (cutShort) cutShortAt_ = offset_;
      if (vocabulary_ == Vocabulary::Printer && error_->offset != offset_) error_ = StreamError{offset_, *problem};
      stopped_ = true;
      return false;
    }
    static const CommandEntry kUnreadable = {CommandKind::Unreadable, std::string_view(), 0, "unreadable"};
    std::size_t end = resynchronise(stream_, offset_ + 1);
    *command = Command{&kUnreadable, offset_, stream_.substr(offset_, end - offset_),
                       std::make_shared<const std::string>(*problem)};
  } else {
    command->offset = offset_;
  }
  offset_ += command->bytes.size();
  ++count_;
  return true;
}

ParsedStream parsePrinterStream(std::string_view stream, std::size_t maxCommands, Vocabulary vocabulary) {
  ParsedStream parsed;
  StreamReader reader(stream, maxCommands, vocabulary);
  Command command;
  while (reader.next(&command)) parsed.commands.push_back(command);
  parsed.error = reader.error();
  return parsed;
}

}  // namespace preview
