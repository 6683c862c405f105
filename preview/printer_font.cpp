/*
 * Gives characters as cells of dots in two sizes, drawing each on first request and keeping it in
 * that font's map. The constructor opens a renderer for each font, index 1 being font B, and
 * cell() turns its grey drawing into dots.
 */
#include "preview/printer_font.h"

namespace preview {

namespace {

const TextCell& cellOf(bool fontB) { return fontB ? kSmallCell : kNormalCell; }

}  // namespace

PrinterFont::PrinterFont() {
  for (int b = 0; b < 2; ++b) {
    renderers_[b] = TextRenderer::open(cellOf(b != 0), &error_);
  }
}

PrinterFont::~PrinterFont() = default;

unsigned PrinterFont::cellWidth(bool fontB) const { return cellOf(fontB).width; }
unsigned PrinterFont::cellHeight(bool fontB) const { return cellOf(fontB).height; }

const DotImage& PrinterFont::cell(char32_t c, bool fontB) {
  std::map<char32_t, DotImage>& cache = cells_[fontB ? 1 : 0];
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  const TextCell& size = cellOf(fontB);
  DotImage image(size.width, size.height);
  // Without a renderer the cell stays blank at its full size, and is kept like any other.
  if (TextRenderer* renderer = renderers_[fontB ? 1 : 0].get()) {
    GreyPicture grey;
    grey.width = size.width;
    grey.height = size.height;
    grey.pixels.assign(std::size_t{size.width} * size.height, 255);
    renderer->drawLine(&grey, 0, 0, TextLine(1, c));
    for (unsigned y = 0; y < size.height; ++y) {
      for (unsigned x = 0; x < size.width; ++x) {
        if (grey.row(y)[x] < 128) image.set(x, y);
      }
    }
  }
  // Map entries do not move, so references returned earlier survive later insertions.
  return cache.emplace(c, std::move(image)).first->second;
}

}  // namespace preview
