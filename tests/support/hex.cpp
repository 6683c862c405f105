/*
 * Converts between raw bytes and readable hex text; parsing is strict, so a typing slip in an
 * expected stream throws instead of changing the comparison.
 */
#include "tests/support/hex.h"

#include "preview/stream_parser.h"

#include <cctype>
#include <stdexcept>

namespace testsupport {

std::string hex(const std::string& bytes) { return preview::spacedHex(bytes); }

std::string unhex(const std::string& text) {
  std::string bytes;
  std::string pair;
  for (char c : text) {
    // Bars may split a stream into its parts for the reader: "1B 40 | 00 | 1B 40".
    if (std::isspace(static_cast<unsigned char>(c)) || c == '|') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("not hex: " + text);
    // Digits pair up across skipped characters, so "1 B" also reads as 0x1B.
    pair += c;
    if (pair.size() == 2) {
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  // A digit left without a partner would otherwise vanish silently.
  if (!pair.empty()) throw std::invalid_argument("odd hex digit count: " + text);
  return bytes;
}

std::string repeat(const std::string& bytes, size_t n) {
  std::string out;
  out.reserve(bytes.size() * n);
  for (size_t i = 0; i < n; ++i) out += bytes;
  return out;
}

}  // namespace testsupport
