// A small black-and-white picture in printer dots, one byte a dot: what the
// text printer builds characters, barcodes and images in before they go on the paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct DotImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> dots;  // width x height, row by row, 1 where the head prints

  DotImage() = default;
  DotImage(unsigned w, unsigned h) : width(w), height(h), dots(std::size_t{w} * h, 0) {}

  bool at(unsigned x, unsigned y) const { return dots[std::size_t{y} * width + x] != 0; }
  void set(unsigned x, unsigned y) { dots[std::size_t{y} * width + x] = 1; }
};

// Each dot made sx dots wide and sy dots tall, as the printer enlarges characters and images.
DotImage scaled(const DotImage& image, unsigned sx, unsigned sy);
// Turned a quarter clockwise, and half round.
DotImage rotatedQuarter(const DotImage& image);
DotImage rotatedHalf(const DotImage& image);
// The dots of `part` added to `into` with its top left at (x, y); what falls outside is lost.
void stamp(DotImage* into, const DotImage& part, long x, long y);
// Rows of eight dots a byte, the leftmost in the high bit, as GS v 0 sends them.
std::string packedRows(const DotImage& image);

}  // namespace preview
