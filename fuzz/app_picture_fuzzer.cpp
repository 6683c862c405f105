// libFuzzer entry: each input is a picture document as a client sends it to
// the printer application, read by its PNG reader and its JPEG reader (the
// client's document-format decides which, whatever the bytes) and shrunk
// to the 576 dots of a 72 mm head, row by row as a picture job reads it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// After <cstdio>: jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>
#include <png.h>

#include "app/page_checks.h"
#include "app/picture_document.h"

namespace {

// Pictures are read only up to a million pixels: a few hundred bytes can say
// 16384 x 16384, and reading that under the sanitizers takes minutes. Larger
// sizes are a matter of size, not of new paths; the harness sees each
// picture's size through the calls wrapped below, and one over the cap reads
// as too large, which the readers refuse before a row.
constexpr unsigned long long kFuzzPixels = 1ULL << 20;
constexpr unsigned kHeadDots = 576;

int g_file = -1;      // the input, as the spooled document the readers open
char g_path[64] = "";

}  // namespace

extern "C" png_uint_32 __real_png_get_image_width(png_const_structrp png, png_const_inforp info);
extern "C" png_uint_32 __wrap_png_get_image_width(png_const_structrp png, png_const_inforp info) {
  png_uint_32 width = __real_png_get_image_width(png, info);
  if (static_cast<unsigned long long>(width) * png_get_image_height(png, info) > kFuzzPixels) {
    return kMaxPictureDots + 1;
  }
  return width;
}

extern "C" int __real_jpeg_read_header(j_decompress_ptr cinfo, boolean require_image);
extern "C" int __wrap_jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
  int read = __real_jpeg_read_header(cinfo, require_image);
  if (static_cast<unsigned long long>(cinfo->image_width) * cinfo->image_height > kFuzzPixels) {
    cinfo->image_width = kMaxPictureDots + 1;
  }
  return read;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = memfd_create("picture", 0);
  if (g_file < 0) return 1;
  std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ftruncate(g_file, 0) != 0 || pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  for (bool jpeg : {false, true}) {
    std::string message;
    if (!readPictureFile(g_path, jpeg, kHeadDots, &message) && message.empty()) std::abort();
  }
  return 0;
}
