// Plain text laid out in the printer's columns: decoded, checked to be text,
// tabs expanded, long lines wrapped, form feeds starting a new page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Printed lines a text may take, after wrapping: 30 m of paper at 3 mm a line.
constexpr std::size_t kMaxTextLines = 10000;

// One printed line as Unicode code points, at most `columns` of them.
using TextLine = std::u32string;

struct TextPage {
  std::vector<TextLine> lines;
};

// Whether a byte may stand in plain text as the layout reads it: any but the
// control bytes, of which tab, line feed, carriage return and form feed are
// text (bytes past ASCII are UTF-8 or Windows-1252).
bool isTextByte(unsigned char byte);

// Lays the bytes out in pages of lines of at most `columns` characters. The
// bytes are UTF-8; a byte that starts no valid UTF-8 sequence is taken as
// Windows-1252 (and `readAsWindows1252`, when given, set). Line ends are LF, CR LF or CR; a tab moves to the next multiple of
// 8 columns; a form feed ends the page. Returns false with a sentence in
// `error` when the bytes are not plain text (a control byte other than these,
// or NUL), hold nothing to print, or would print more than kMaxTextLines lines, a page break counting as one.
bool layOutText(const unsigned char* data, std::size_t size, unsigned columns, std::vector<TextPage>* pages,
                std::string* error, bool* readAsWindows1252 = nullptr);
