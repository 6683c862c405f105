// Draws lines of text into a grey page in cells of the receipt printers' own
// font sizes (12 x 24 or 9 x 17 dots), with a monospaced outline font found by fontconfig.
#pragma once

#include <memory>
#include <string>

#include "document/grey_picture.h"
#include "document/text_layout.h"

// A character cell: its dots across and down, and the outline font's em and
// baseline in it.
struct TextCell {
  unsigned width;
  unsigned height;
  unsigned emDots;    // the em that gives DejaVu Sans Mono this advance, its ascent and descent inside the cell
  unsigned baseline;  // rows from the cell's top
};

// The printers' font A (12 x 24 dots, a line 3 mm at 203 dpi) and font B (9 x 17).
constexpr TextCell kNormalCell = {12, 24, 20, 19};
constexpr TextCell kSmallCell = {9, 17, 15, 13};

// The cell the TextSize option names: 9 the small one, anything else the normal one.
const TextCell& textCellFor(int textSize);

class TextRenderer {
 public:
  // Null, with the reason in `error`, when no monospaced font can be had.
  static std::unique_ptr<TextRenderer> open(const TextCell& cell, std::string* error);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The font file in use, for the log.
  const std::string& fontFile() const { return fontFile_; }
  const TextCell& cell() const { return cell_; }

  // Draws one line in black with its top at row `top`, starting at dot `left`;
  // what falls outside the page is not drawn.
  void drawLine(GreyPicture* page, unsigned top, unsigned left, const TextLine& line);

 private:
  struct Glyphs;
  TextRenderer() = default;
  std::unique_ptr<Glyphs> glyphs_;
  std::string fontFile_;
  TextCell cell_ = kNormalCell;
};
