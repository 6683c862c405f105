// PNG files of the paper picture, written with libpng's palette encoding, and
// read back as plain RGB for anyone checking a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preview/paper_picture.h"

namespace preview {

// False, with libpng's reason in *error, when the file cannot be written.
// A picture with its printer's resolution carries it (a pHYs chunk in pixels
// per metre), so that viewers and printing show the paper at its true size.
bool writePng(const std::string& path, const PaperPicture& picture, std::string* error);

struct RgbImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row by row

  Rgb at(unsigned x, unsigned y) const;
};

// False, with libpng's reason in *error, when the file is not a readable PNG.
bool readPng(const std::string& path, RgbImage* image, std::string* error);

// The paper right of the margin as rows of '#' (a black dot) and '.' (white
// paper or a mark), the way tests draw the pages they print.
std::vector<std::string> paperRows(const RgbImage& image);

}  // namespace preview
