// libFuzzer entry: each input is a picture file read by the one picture
// reader of tillprint-image and the printer application (PNG or JPEG into
// grey, a JPEG stood upright by its EXIF orientation), then laid out on a
// 576-dot head as both print it, and shrunk whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// After <cstdio>: jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>
#include <png.h>

#include "document/picture_fit.h"
#include "document/picture_page.h"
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

extern "C" png_uint_32 __real_png_get_image_width(png_const_structrp png, png_const_inforp info);
extern "C" int __real_jpeg_read_header(j_decompress_ptr cinfo, boolean require_image);

// A picture over the cap reads as one of no pixels, which the reader refuses.
extern "C" png_uint_32 __wrap_png_get_image_width(png_const_structrp png, png_const_inforp info) {
  png_uint_32 width = __real_png_get_image_width(png, info);
  return static_cast<unsigned long long>(width) * png_get_image_height(png, info) > kFuzzPixels ? 0 : width;
}

extern "C" int __wrap_jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
  int read = __real_jpeg_read_header(cinfo, require_image);
  if (static_cast<unsigned long long>(cinfo->image_width) * cinfo->image_height > kFuzzPixels) cinfo->image_width = 0;
  return read;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The page as both front ends print it: head-wide, the picture within it.
  PicturePage page(kHeadDots, 203);
  std::string pageError;
  if (page.read(data, size, &pageError)) {
    cups_page_header2_t header;
    if (!page.nextPage(&header) || header.cupsWidth != kHeadDots || page.printedWidth() > kHeadDots ||
        header.cupsHeight != page.printedHeight() || header.cupsHeight > kLongestPageDots) {
      std::abort();
    }
    unsigned char row[kHeadDots];
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      if (!page.readRow(row, kHeadDots)) std::abort();
    }
    if (page.readRow(row, kHeadDots)) std::abort();
  } else if (pageError.empty()) {
    std::abort();
  }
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
