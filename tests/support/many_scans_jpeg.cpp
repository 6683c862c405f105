#include "tests/support/many_scans_jpeg.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

// Where the markers that open the scan after the one whose SOS is at `sos`
// begin: the first marker past its entropy-coded data (there a 0xFF byte is
// followed by 0x00 when it is data, by 0xD0 to 0xD7 at a restart).
std::size_t nextMarker(const std::string& jpeg, std::size_t sos) {
  std::size_t header = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
  for (std::size_t i = sos + 2 + header; i + 1 < jpeg.size(); ++i) {
    unsigned char next = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7)) return i;
  }
  throw std::runtime_error("no marker after the scan");
}

}  // namespace

void startJpegInMemory(jpeg_compress_struct* cinfo, jpeg_error_mgr* errors, unsigned char** out,
                       unsigned long* size, unsigned width, unsigned height, int components, J_COLOR_SPACE space) {
  cinfo->err = jpeg_std_error(errors);
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, out, size);
  cinfo->image_width = width;
  cinfo->image_height = height;
  cinfo->input_components = components;
  cinfo->in_color_space = space;
  jpeg_set_defaults(cinfo);
}

std::string manyScansJpeg(unsigned width, unsigned height, unsigned scans) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  startJpegInMemory(&cinfo, &errors, &out, &size, width, height, 1, JCS_GRAYSCALE);
  // The DC coefficients, then all AC ones at full precision: a scan that
  // may follow itself.
  static const jpeg_scan_info kScript[] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
  cinfo.scan_info = kScript;
  cinfo.num_scans = 2;
  jpeg_start_compress(&cinfo, TRUE);
  // Flat grey: each AC scan is then a few runs of empty blocks, some bytes
  // long, however large the picture.
  std::vector<unsigned char> row(width, 0x80);
  for (unsigned y = 0; y < height; ++y) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string jpeg(reinterpret_cast<char*>(out), size);
  std::free(out);

  std::size_t firstSos = jpeg.find("\xFF\xDA");
  if (firstSos == std::string::npos) throw std::runtime_error("no scan");
  // The second scan with the tables written for it, up to the end of image.
  std::size_t from = nextMarker(jpeg, firstSos);
  std::size_t end = jpeg.size() - 2;
  std::string last = jpeg.substr(from, end - from);
  std::string result = jpeg.substr(0, end);
  for (unsigned n = 2; n < scans; ++n) result += last;
  return result + "\xFF\xD9";
}

}  // namespace testsupport
