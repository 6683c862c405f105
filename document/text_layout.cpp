#include "document/text_layout.h"

#include <cstdio>

#include "document/text_charset.h"

namespace {

constexpr unsigned kTabStop = 8;

// The code point of the UTF-8 sequence at data[i], its length in `length`;
// 0 length when no valid sequence starts there.
char32_t decodeUtf8(const unsigned char* data, std::size_t size, std::size_t i, std::size_t* length) {
  unsigned char b = data[i];
  *length = 0;
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (b >= 0xF5) n = 0;
  if (n == 0 || i + n > size) return 0;
  char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if ((data[i + k] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (data[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not text.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *length = n;
  return c;
}

std::string tooLong() {
  return "The text is too long for a receipt: more than " + std::to_string(kMaxTextLines) + " printed lines.";
}

bool isBlank(const TextLine& line) {
  for (char32_t c : line)
    if (c != U' ') return false;
  return true;
}

}  // namespace

bool layOutText(const unsigned char* data, std::size_t size, unsigned columns, std::vector<TextPage>* pages,
                std::string* error, bool* readAsWindows1252) {
  pages->clear();
  if (columns == 0) {
    *error = "The paper has no room for a column of text.";
    return false;
  }
  pages->emplace_back();
  TextLine line;
  std::size_t lineCount = 0;
  bool anything = false;
  auto endLine = [&]() {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    pages->back().lines.push_back(line);
    line.clear();
    ++lineCount;
  };
  for (std::size_t i = 0; i < size;) {
    if (lineCount > kMaxTextLines) {
      *error = tooLong();
      return false;
    }
    unsigned char b = data[i];
    if (b == '\n' || b == '\r') {
      endLine();
      i += b == '\r' && i + 1 < size && data[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (b == '\f') {
      if (!line.empty()) endLine();
      // A page break counts as a line (its feed and cut take paper too), so
      // bare form feeds can't pile up pages held until the blank ones go.
      ++lineCount;
      pages->emplace_back();
      ++i;
      continue;
    }
    char32_t c = b;
    std::size_t length = 1;
    if (b == '\t') {
      c = U' ';
      std::size_t to = (line.size() / kTabStop + 1) * kTabStop;
      if (to > columns) to = columns;
      while (line.size() + 1 < to) line.push_back(U' ');
    } else if (!isTextByte(b)) {
      char where[96];
      std::snprintf(where, sizeof where, "control byte 0x%02X at byte %zu", b, i);
      *error = std::string("The file is not plain text: it holds the ") + where + ".";
      return false;
    } else if (b >= 0x80) {
      c = decodeUtf8(data, size, i, &length);
      if (length == 0) {
        // Windows-1252, which is Latin-1 with characters where Latin-1 has C1 controls.
        c = windows1252High(b);
        length = 1;
        if (readAsWindows1252) *readAsWindows1252 = true;
      }
      // C1 controls are no more text than C0 ones.
      if (c >= 0x80 && c < 0xA0) {
        char where[96];
        std::snprintf(where, sizeof where, "control character U+%04X at byte %zu", static_cast<unsigned>(c), i);
        *error = std::string("The file is not plain text: it holds the ") + where + ".";
        return false;
      }
    }
    if (line.size() == columns) endLine();
    line.push_back(c);
    if (c != U' ') anything = true;
    i += length;
  }
  if (!line.empty()) endLine();
  if (lineCount > kMaxTextLines) {
    *error = tooLong();
    return false;
  }
  if (!anything) {
    *error = size == 0 ? "The text file is empty." : "The text file holds nothing to print.";
    return false;
  }
  // Pages with nothing on them are dropped: a form feed at the end prints no blank receipt.
  std::vector<TextPage> kept;
  for (TextPage& page : *pages) {
    bool blank = true;
    for (const TextLine& l : page.lines)
      if (!isBlank(l)) blank = false;
    if (!blank) kept.push_back(std::move(page));
  }
  *pages = std::move(kept);
  return true;
}

bool isTextByte(unsigned char byte) {
  if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f') return true;
  return byte >= 0x20 && byte != 0x7F;
}
