// The receipt printer's two fonts, A (12 x 24 dots) and B (9 x 17), drawn
// from the system's monospaced outline font one cell a character, as the
// text filter draws its pages, so the preview shows text at the printer's own cell size.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "document/text_renderer.h"
#include "preview/dot_image.h"

namespace preview {

class PrinterFont {
 public:
  // Empty cells, and the reason in error(), when no font can be had.
  PrinterFont();
  ~PrinterFont();

  // The cell of one character in font A or B.
  const DotImage& cell(char32_t c, bool fontB);
  unsigned cellWidth(bool fontB) const;
  unsigned cellHeight(bool fontB) const;
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<TextRenderer> renderers_[2];
  std::map<char32_t, DotImage> cells_[2];
  std::string error_;
};

}  // namespace preview
