// libFuzzer entry: each input is a picture file read as tillprint-image reads
// it (PNG or JPEG into grey, a JPEG stood upright by its EXIF orientation),
// then fitted and shrunk to a 576-dot head.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// After <cstdio>: jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>
#include <png.h>

#include "document/picture_reader.h"

namespace {

// Pictures are decoded only up to a million pixels: a few hundred bytes of
// PNG or JPEG can say 8192 x 8192, and decoding that under the sanitizers
// takes seconds, which would cut the runs a thousandfold. Larger sizes are a
// matter of size (kMaxPicturePixels refuses them), not of new paths; the
// harness sees every picture's size through the two calls wrapped below.
constexpr unsigned long long kFuzzPixels = 1ULL << 20;
constexpr unsigned kHeadDots = 576;

}  // namespace

extern "C" int __real_png_image_begin_read_from_memory(png_imagep image, png_const_voidp memory, size_t size);
extern "C" int __real_jpeg_read_header(j_decompress_ptr cinfo, boolean require_image);

// A picture over the cap reads as one of no pixels, which the reader refuses.
extern "C" int __wrap_png_image_begin_read_from_memory(png_imagep image, png_const_voidp memory, size_t size) {
  int read = __real_png_image_begin_read_from_memory(image, memory, size);
  if (read && static_cast<unsigned long long>(image->width) * image->height > kFuzzPixels) image->width = 0;
  return read;
}

extern "C" int __wrap_jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
  int read = __real_jpeg_read_header(cinfo, require_image);
  if (static_cast<unsigned long long>(cinfo->image_width) * cinfo->image_height > kFuzzPixels) cinfo->image_width = 0;
  return read;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GreyPicture picture;
  std::string error;
  if (!readPicture(data, size, &picture, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    std::abort();
  }
  unsigned width = 0, height = 0;
  fittedSize(picture.width, picture.height, kHeadDots, &width, &height);
  if (width > kHeadDots || height == 0 || height > picture.height) std::abort();
  GreyPicture shrunk = shrinkPicture(picture, width, height);
  if (shrunk.width != width || shrunk.height != height || shrunk.pixels.size() != std::size_t{width} * height) {
    std::abort();
  }
  // Each dot is a mean of the picture's pixels: never outside their greys.
  auto [low, high] = std::minmax_element(picture.pixels.begin(), picture.pixels.end());
  for (unsigned char dot : shrunk.pixels) {
    if (dot < *low || dot > *high) std::abort();
  }
  return 0;
}
