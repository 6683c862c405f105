/*
 * Builds new one-bit pictures by copying only the set dots, which relies on a fresh DotImage
 * starting blank; stamp alone draws into an existing picture.
 */
#include "preview/dot_image.h"

namespace preview {

// With sx 2, output columns 4 and 5 both read source column 2. A zero factor leaves no dots to
// visit, so nothing divides by it.
DotImage scaled(const DotImage& image, unsigned sx, unsigned sy) {
  DotImage out(image.width * sx, image.height * sy);
  for (unsigned y = 0; y < out.height; ++y) {
    for (unsigned x = 0; x < out.width; ++x) {
      if (image.at(x / sx, y / sy)) out.set(x, y);
    }
  }
  return out;
}

// Clockwise: the top left dot of a 3 x 2 picture lands at (1, 0), the top right of the 2 x 3
// result.
DotImage rotatedQuarter(const DotImage& image) {
  DotImage out(image.height, image.width);
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) {
      if (image.at(x, y)) out.set(image.height - 1 - y, x);
    }
  }
  return out;
}

DotImage rotatedHalf(const DotImage& image) {
  DotImage out(image.width, image.height);
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) {
      if (image.at(x, y)) out.set(image.width - 1 - x, image.height - 1 - y);
    }
  }
  return out;
}

// Parts may hang over any edge, hence the signed position; clear dots leave what is beneath.
void stamp(DotImage* into, const DotImage& part, long x, long y) {
  for (unsigned py = 0; py < part.height; ++py) {
    long ty = y + py;
    if (ty < 0 || ty >= static_cast<long>(into->height)) continue;
    for (unsigned px = 0; px < part.width; ++px) {
      long tx = x + px;
      if (tx >= 0 && tx < static_cast<long>(into->width) && part.at(px, py)) {
        into->set(static_cast<unsigned>(tx), static_cast<unsigned>(ty));
      }
    }
  }
}

std::string packedRows(const DotImage& image) {
  std::size_t bytesPerRow = (image.width + 7) / 8;
  std::string rows(bytesPerRow * image.height, '\0');
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) {
      // Leftmost dot in the high bit: x 10 sets 0x20 in byte 1.
      if (image.at(x, y)) rows[y * bytesPerRow + x / 8] = static_cast<char>(rows[y * bytesPerRow + x / 8] | (0x80 >> (x % 8)));
    }
  }
  return rows;
}

}  // namespace preview
