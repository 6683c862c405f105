// Writes black pictures whose height tells them apart, for the printer
// application's load tests: the printed rows of each job say which job it was.
//   numbered_pictures DIR FIRST COUNT   (writes DIR/N.pwg, N.png and N.jpg
//   for N from FIRST, each 64 pixels wide and N rows high)
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
// After <cstdio>: jpeglib.h takes FILE as given.
#include <jpeglib.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/grey_png.h"

namespace {

constexpr unsigned kWidth = 64;
constexpr unsigned kDpi = 203;

bool writePwg(const std::string& path, unsigned height, const std::vector<unsigned char>& row) {
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  std::snprintf(header.cupsPageSizeName, sizeof header.cupsPageSizeName, "om_receipt_72x210mm");
  header.HWResolution[0] = header.HWResolution[1] = kDpi;
  header.PageSize[0] = kWidth * 72 / kDpi;
  header.PageSize[1] = height * 72 / kDpi;
  header.NumCopies = 1;
  header.cupsWidth = kWidth;
  header.cupsHeight = height;
  header.cupsBitsPerColor = header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = kWidth;
  header.cupsColorSpace = CUPS_CSPACE_SW;
  header.cupsNumColors = 1;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  bool ok = ras && cupsRasterWriteHeader2(ras, &header);
  for (unsigned y = 0; ok && y < height; ++y) {
    ok = cupsRasterWritePixels(ras, const_cast<unsigned char*>(row.data()), kWidth) == kWidth;
  }
  cupsRasterClose(ras);
  close(fd);
  return ok;
}

bool writeJpeg(const std::string& path, unsigned height, const std::vector<unsigned char>& row) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = height;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  for (unsigned y = 0; y < height; ++y) {
    JSAMPROW rows[1] = {const_cast<unsigned char*>(row.data())};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: numbered_pictures DIR FIRST COUNT\n");
    return 2;
  }
  std::string dir = argv[1];
  unsigned first = static_cast<unsigned>(std::atoi(argv[2]));
  unsigned count = static_cast<unsigned>(std::atoi(argv[3]));
  std::vector<unsigned char> black(kWidth, 0);
  for (unsigned n = first; n < first + count; ++n) {
    std::string base = dir + "/" + std::to_string(n);
    if (!writePwg(base + ".pwg", n, black) || !writeGreyPng(base + ".png", kWidth, n, black, 0) || !writeJpeg(base + ".jpg", n, black)) {
      std::fprintf(stderr, "numbered_pictures: unable to write %s\n", base.c_str());
      return 1;
    }
  }
  return 0;
}
