// A picture as 8-bit grey (0 black, 255 white), row 0 the top: what the
// picture and text readers hand the raster writer, at the printer's dots.
#pragma once

#include <cstddef>
#include <vector>

struct GreyPicture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> pixels;  // width x height, row by row

  unsigned char* row(unsigned y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const unsigned char* row(unsigned y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// The longest page the driver's PPDs offer, 3276 mm, in dots at 203 dpi: no
// picture or text page is laid out longer than this.
constexpr unsigned kLongestPageDots = 26208;
