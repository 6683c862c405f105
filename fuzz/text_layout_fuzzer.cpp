// libFuzzer entry: each input is a text document laid out in the printer's
// columns as tillprint-text lays it out; its first byte picks the columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // 0 (refused) up to 63 columns: the receipt models print 32 to 48.
  unsigned columns = data[0] % 64;
  std::vector<TextPage> pages;
  std::string error;
  bool laidOut = layOutText(data + 1, size - 1, columns, &pages, &error);
  // A refusal says why; a layout keeps to the columns and the line limit,
  // every page holds something, and no line ends in a space.
  if (!laidOut) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::size_t lines = 0;
  for (const TextPage& page : pages) {
    bool blank = true;
    for (const TextLine& line : page.lines) {
      if (line.size() > columns || (!line.empty() && line.back() == U' ')) std::abort();
      if (!line.empty()) blank = false;
      for (char32_t c : line) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF) std::abort();
      }
    }
    if (blank) std::abort();
    lines += page.lines.size();
  }
  if (pages.empty() || lines > kMaxTextLines) std::abort();
  return 0;
}
