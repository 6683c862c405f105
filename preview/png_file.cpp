#include "preview/png_file.h"

#include <png.h>

#include <cstring>

namespace preview {

Rgb RgbImage::at(unsigned x, unsigned y) const {
  const std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
  return {p[0], p[1], p[2]};
}

bool writePng(const std::string& path, const PaperPicture& picture, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kInkColours.size();
  static_assert(sizeof(Rgb) == 3, "the colour map is read as packed RGB triples");
  static_assert(sizeof(Ink) == 1, "the pixels are read as colour-map indices");
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, kInkColours.data())) {
    *error = image.message;
    return false;
  }
  return true;
}

bool readPng(const std::string& path, RgbImage* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out->width = image.width;
  out->height = image.height;
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

std::vector<std::string> paperRows(const RgbImage& image) {
  std::vector<std::string> rows;
  for (unsigned y = 0; y < image.height; ++y) {
    std::string row;
    for (unsigned x = kMarginWidth; x < image.width; ++x) {
      row += image.at(x, y) == inkColour(Ink::Dot) ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace preview
