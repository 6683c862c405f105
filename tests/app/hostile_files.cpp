// Writes the large hostile documents of the printer application's tests, so
// that none is kept in the repository:
//   hostile_files pwg WIDTH HEIGHT DPI LINES OUT   a white 8-bit grey PWG page
//     whose header says WIDTH x HEIGHT, with its first LINES lines
//   hostile_files scans WIDTH HEIGHT SCANS OUT     a flat grey progressive JPEG
//     of SCANS scans (see tests/support/many_scans_jpeg.h)
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/many_scans_jpeg.h"

namespace {

unsigned number(const char* text) { return static_cast<unsigned>(std::strtoul(text, nullptr, 10)); }

int writePwg(unsigned width, unsigned height, unsigned dpi, unsigned lines, const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  cups_raster_t* ras = fd < 0 ? nullptr : cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  if (!ras) return 1;
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = width;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_SW;
  header.HWResolution[0] = header.HWResolution[1] = dpi;
  header.NumCopies = 1;
  header.PageSize[0] = width * 72 / dpi;
  header.PageSize[1] = height * 72 / dpi;
  std::strcpy(header.MediaType, "stationery");
  bool ok = cupsRasterWriteHeader2(ras, &header);
  std::vector<unsigned char> line(width, 0xFF);
  for (unsigned y = 0; ok && y < lines; ++y) ok = cupsRasterWritePixels(ras, line.data(), width) == width;
  cupsRasterClose(ras);
  return close(fd) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "pwg") == 0)
    return writePwg(number(argv[2]), number(argv[3]), number(argv[4]), number(argv[5]), argv[6]);
  if (argc == 6 && std::strcmp(argv[1], "scans") == 0) {
    std::ofstream out(argv[5], std::ios::binary);
    out << testsupport::manyScansJpeg(number(argv[2]), number(argv[3]), number(argv[4]));
    return out.good() ? 0 : 1;
  }
  std::fputs("hostile_files pwg WIDTH HEIGHT DPI LINES OUT | scans WIDTH HEIGHT SCANS OUT\n", stderr);
  return 2;
}
