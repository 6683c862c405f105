/*
 * Turns a drawing into the bytes a test expects: dots are packed into bits, the rows are split
 * into bands with a header each, and the result can be framed as a whole job in hex text.
 */
#include "tests/support/expected_output.h"

#include <algorithm>

#include "tests/support/hex.h"

namespace testsupport {

namespace {

// Rounds up to whole groups of 32 dots: 8 dots take 4 bytes, 33 take 8.
size_t rowBytesFor(size_t width) { return 4 * ((width + 31) / 32); }

}  // namespace

std::string printRows(const Drawing& rows) {
  size_t width = rows.empty() ? 0 : rows[0].size();
  std::string bits;
  for (const std::string& row : rows) {
    std::string line(rowBytesFor(width), '\0');
    for (size_t x = 0; x < width; ++x)
      if (row[x] == '#') line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
    bits += line;
  }
  return bits;
}

std::string bandsOf(const std::string& rows, size_t rowBytes, unsigned copies) {
  std::string once;
  size_t count = rows.size() / rowBytes;
  // 50 rows make bands of 24, 24 and 2, so the row count fits its low byte and the high byte stays
  // zero.
  for (size_t start = 0; start < count; start += 24) {
    size_t n = std::min<size_t>(24, count - start);
    once += unhex("1D 76 30 00");
    once += static_cast<char>(rowBytes % 256);
    once += static_cast<char>(rowBytes / 256);
    once += static_cast<char>(n);
    once += '\0';
    once += rows.substr(start * rowBytes, n * rowBytes);
  }
  // Copies repeat the page's whole run of bands, not each band in turn.
  return repeat(once, copies);
}

std::string bandsOf(const Drawing& rows, unsigned copies) {
  size_t width = rows.empty() ? 0 : rows[0].size();
  return bandsOf(printRows(rows), rowBytesFor(width), copies);
}

std::string onePageJob(const std::string& pageBytes) {
  return hex(unhex("1B 40 1F 28 73 01 00 00 00") + pageBytes + unhex("1D 0C 1B 40"));
}

}  // namespace testsupport
