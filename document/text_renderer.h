// Draws lines of text into a grey page in cells of the receipt printers' own
// font size (12 x 24 dots), with a monospaced outline font found by fontconfig.
#pragma once

#include <memory>
#include <string>

#include "document/grey_picture.h"
#include "document/text_layout.h"

// The printers' font A: 12 dots a character, 24 dots a line (3 mm at 203 dpi).
constexpr unsigned kCellWidth = 12;
constexpr unsigned kCellHeight = 24;

class TextRenderer {
 public:
  // Null, with the reason in `error`, when no monospaced font can be had.
  static std::unique_ptr<TextRenderer> open(std::string* error);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The font file in use, for the log.
  const std::string& fontFile() const { return fontFile_; }

  // Draws one line in black with its top at row `top`, starting at dot `left`;
  // what falls outside the page is not drawn.
  void drawLine(GreyPicture* page, unsigned top, unsigned left, const TextLine& line);

 private:
  struct Glyphs;
  TextRenderer() = default;
  std::unique_ptr<Glyphs> glyphs_;
  std::string fontFile_;
};
