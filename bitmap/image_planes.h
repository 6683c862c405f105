// The two planes the halftoning loops work on: the page image's 8-bit grey,
// and the 1-bit rows they write over it.
#pragma once

#include <cstdint>

// An 8-bit grey image that is also the error store of error diffusion.
struct GreyPlane {
  std::uint8_t* bits;
  unsigned long stride;  // bytes per stored row
  unsigned long width;
  unsigned long height;
};

// A 1-bit image of the same size: MSB leftmost, 1 = white, 0 = black. It may
// lie in the grey plane's own memory, from its first byte on: every loop writes
// a row's bits only over grey it has finished reading, which a 1-bit row,
// never longer than a grey one, allows.
struct BitPlane {
  std::uint8_t* bits;
  unsigned long stride;
};
