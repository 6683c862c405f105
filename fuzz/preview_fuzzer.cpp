// libFuzzer entry: each input is a printer stream read as tillprint-preview
// reads it, every command listed and drawn, in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "preview/command_listing.h"
#include "preview/paper_picture.h"
#include "preview/stream_parser.h"

namespace {

// The paper is drawn only up to a million pixels: a few bytes of feeds make
// a picture of hundreds of megabytes, which is a matter of size (refused past
// kMaxPicturePixels) and would cut the runs a thousandfold.
constexpr unsigned long long kFuzzPicturePixels = 1ULL << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  preview::StreamReader reader(stream);
  preview::PaperDrawing drawing;
  preview::Command command;
  std::size_t end = 0;
  unsigned long long rows = 0, widest = preview::kDefaultPaperDots;
  while (reader.next(&command)) {
    // Each command is whole, within the input, and follows the one before.
    if (command.offset != end || command.bytes.size() > size - end ||
        command.bytes.data() != stream.data() + command.offset) {
      std::abort();
    }
    end = command.offset + command.bytes.size();
    preview::listingLine(command, preview::kDefaultDpi);
    preview::listingLine(command, 180, 512);
    drawing.add(command);
    if (command.kind() == preview::CommandKind::Band) {
      rows += preview::bandRows(command);
      if (8ULL * preview::bandBytesPerRow(command) > widest) widest = 8ULL * preview::bandBytesPerRow(command);
    } else if (command.kind() == preview::CommandKind::Feed) {
      rows += command.parameter(0);
    }
  }
  // Reading ends at the end of the input or at an error where it stopped.
  if (reader.error() ? reader.error()->offset != end || reader.error()->message.empty() : end != size) std::abort();
  if (reader.error()) preview::errorLine(*reader.error());
  if ((rows + 64) * (widest + preview::kMarginWidth) <= kFuzzPicturePixels) {
    if (std::optional<preview::PaperPicture> picture = drawing.draw()) {
      if (picture->pixels.size() != std::size_t{picture->width} * picture->height) std::abort();
    }
  }
  return 0;
}
