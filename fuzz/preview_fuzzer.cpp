// libFuzzer entry: each input is a printer stream read as tillprint-preview
// reads it, every command listed and drawn, in a buffer of exactly its size:
// once held to the filter's commands, once as a printer reads what any host sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "preview/command_listing.h"
#include "preview/paper_picture.h"
#include "preview/printer_replies.h"
#include "preview/stream_parser.h"

namespace {

// The paper is drawn only up to a million pixels: a few bytes of feeds make
// a picture of hundreds of megabytes, which is a matter of size (refused past
// kMaxPicturePixels) and would cut the runs a thousandfold.
constexpr unsigned long long kFuzzPicturePixels = 1ULL << 20;

// What the virtual printer transmits for a command, as it would.
void answer(const preview::Command& command) {
  preview::PrinterState state;
  switch (command.kind()) {
    case preview::CommandKind::PrinterId:
      preview::printerIdReply(command.parameter(0));
      break;
    case preview::CommandKind::TransmitStatus:
      preview::transmitStatusReply(state, command.parameter(0));
      break;
    default:
      break;
  }
}

void readStream(std::string_view stream, preview::Vocabulary vocabulary) {
  bool printer = vocabulary == preview::Vocabulary::Printer;
  preview::StreamReader reader(stream, SIZE_MAX, vocabulary);
  // Text mode draws with the head's width; the filter's bands set their own.
  preview::PaperDrawing drawing(printer ? 576 : 0);
  preview::Command command;
  std::size_t end = 0;
  unsigned long long rows = 0, widest = preview::kDefaultPaperDots;
  while (reader.next(&command)) {
    // Each command is whole, within the input, and follows the one before.
    if (command.offset != end || command.bytes.size() > stream.size() - end ||
        command.bytes.data() != stream.data() + command.offset || command.bytes.empty()) {
      std::abort();
    }
    if ((command.kind() == preview::CommandKind::Unreadable) != (command.problem != nullptr)) std::abort();
    end = command.offset + command.bytes.size();
    preview::listingLine(command, preview::kDefaultDpi);
    preview::listingLine(command, 180, 512);
    answer(command);
    if (printer) {
      // Drawing stops once the paper passes the fuzzing bound; it only grows.
      if (drawing.pictureSize() <= kFuzzPicturePixels) drawing.add(command);
      continue;
    }
    drawing.add(command);
    if (command.kind() == preview::CommandKind::Band) {
      rows += preview::bandRows(command);
      if (8ULL * preview::bandBytesPerRow(command) > widest) widest = 8ULL * preview::bandBytesPerRow(command);
    } else if (command.kind() == preview::CommandKind::Feed) {
      rows += command.parameter(0);
    }
  }
  if (printer) {
    // A printer reads to the end, or to a command the input cuts short, which
    // is then the error; an unreadable stretch before it may be the first one.
    if (end != stream.size() && (reader.cutShortAt() != end || !reader.error())) std::abort();
    if (reader.error() && (reader.error()->offset > end || reader.error()->message.empty())) std::abort();
    if (reader.error()) preview::errorLine(*reader.error());
    if (drawing.pictureSize() <= kFuzzPicturePixels) {
      if (std::optional<preview::PaperPicture> picture = drawing.draw()) {
        if (picture->pixels.size() != std::size_t{picture->width} * picture->height) std::abort();
      }
    }
    return;
  }
  // Reading ends at the end of the input or at an error where it stopped.
  if (reader.error() ? reader.error()->offset != end || reader.error()->message.empty() : end != stream.size()) {
    std::abort();
  }
  if (reader.error()) preview::errorLine(*reader.error());
  if ((rows + 64) * (widest + preview::kMarginWidth) <= kFuzzPicturePixels) {
    if (std::optional<preview::PaperPicture> picture = drawing.draw()) {
      if (picture->pixels.size() != std::size_t{picture->width} * picture->height) std::abort();
    }
  }
}

}  // namespace

// fontconfig keeps the configuration it parses at its first use for the
// life of the process, which LeakSanitizer reports at exit once text mode
// has looked up the printer's font; it is the library's, once per process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  readStream(stream, preview::Vocabulary::Filter);
  readStream(stream, preview::Vocabulary::Printer);
  return 0;
}
