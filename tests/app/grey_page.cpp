// Writes one grey test page three ways, for the printer application's tests:
// as PWG raster and as PNG for IPP clients to send, and as CUPS raster for the
// filter, so both front ends print the very same 8-bit grey lines.
//   grey_page MEDIA OUT_PREFIX [black] [copies=N]   (writes OUT_PREFIX.pwg, .ras and .png)
// "black" makes the page black all over instead; copies=N asks the filter's
// raster for N copies, as cupsd asks it for a job's copies.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/grey_png.h"

namespace {

constexpr unsigned kDpi = 203;
// pHYs keeps pixels per metre: 203 dpi is 7992.
constexpr unsigned kPixelsPerMetre = 7992;

// A ramp of every grey across the top, black bars and mid-grey blocks below
// it, and white paper after, so the halftoning, the bars' edges and the
// trimming of the blank end all show in the printed bytes.
std::vector<unsigned char> drawPage(unsigned width, unsigned height) {
  std::vector<unsigned char> grey(static_cast<size_t>(width) * height, 255);
  unsigned inked = height / 3;
  for (unsigned y = 0; y < inked; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      unsigned char value = static_cast<unsigned char>(x * 255 / (width - 1));
      if (y > inked / 3 && (x / 16) % 3 == 0) value = 0;
      if (y > 2 * inked / 3 && ((x + y) / 24) % 2 == 0) value = 128;
      grey[static_cast<size_t>(y) * width + x] = value;
    }
  }
  return grey;
}

bool writeRaster(const std::string& path, cups_page_header2_t header, const std::vector<unsigned char>& grey,
                 cups_mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* ras = cupsRasterOpen(fd, mode);
  bool ok = ras && cupsRasterWriteHeader2(ras, &header);
  for (unsigned y = 0; ok && y < header.cupsHeight; ++y) {
    ok = cupsRasterWritePixels(ras, const_cast<unsigned char*>(&grey[static_cast<size_t>(y) * header.cupsWidth]),
                               header.cupsBytesPerLine) == header.cupsBytesPerLine;
  }
  cupsRasterClose(ras);
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool black = false;
  unsigned copies = 1;
  bool understood = argc >= 3;
  for (int i = 3; i < argc && understood; ++i) {
    if (std::strcmp(argv[i], "black") == 0) {
      black = true;
    } else {
      understood = std::sscanf(argv[i], "copies=%u", &copies) == 1 && copies > 0;
    }
  }
  if (!understood) {
    std::fputs("usage: grey_page MEDIA OUT_PREFIX [black] [copies=N]\n", stderr);
    return 2;
  }
  pwg_media_t* media = pwgMediaForPWG(argv[1]);
  cups_page_header2_t pwg;
  if (!media || !cupsRasterInitPWGHeader(&pwg, media, "sgray_8", kDpi, kDpi, "one-sided", nullptr)) {
    std::fprintf(stderr, "grey_page: no PWG page for %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> grey = black ? std::vector<unsigned char>(static_cast<size_t>(pwg.cupsWidth) * pwg.cupsHeight, 0)
                                           : drawPage(pwg.cupsWidth, pwg.cupsHeight);

  // The filter's raster: the same lines in the colour space its PPD asks for
  // (8-bit luminance, 0 black), as CUPS would render them.
  cups_page_header2_t cups;
  std::memset(&cups, 0, sizeof cups);
  cups.HWResolution[0] = cups.HWResolution[1] = kDpi;
  cups.PageSize[0] = pwg.PageSize[0];
  cups.PageSize[1] = pwg.PageSize[1];
  cups.cupsWidth = pwg.cupsWidth;
  cups.cupsHeight = pwg.cupsHeight;
  cups.cupsBitsPerColor = 8;
  cups.cupsBitsPerPixel = 8;
  cups.cupsBytesPerLine = pwg.cupsWidth;
  cups.cupsColorOrder = CUPS_ORDER_CHUNKED;
  cups.cupsColorSpace = CUPS_CSPACE_W;
  cups.NumCopies = copies;

  const std::string prefix = argv[2];
  if (!writeRaster(prefix + ".pwg", pwg, grey, CUPS_RASTER_WRITE_PWG) ||
      !writeRaster(prefix + ".ras", cups, grey, CUPS_RASTER_WRITE) ||
      !writeGreyPng(prefix + ".png", pwg.cupsWidth, pwg.cupsHeight, grey, pwg.cupsWidth, kPixelsPerMetre)) {
    std::perror("grey_page");
    return 1;
  }
  std::printf("%u %u\n", pwg.cupsWidth, pwg.cupsHeight);
  return 0;
}
