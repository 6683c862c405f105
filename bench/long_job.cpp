// make_long_job: writes the long receipt jobs of the filter benchmark with
// libcups's own raster writer, one photo-like page per depth.
//   make_long_job [--width N] [--height N] OUTDIR
// OUTDIR receives page-1.ras, page-8.ras, page-24.ras and page-32.ras, and
// page-8.pgm, the 8-bit page's samples for the peer that reads images; and
// the 1-bit page's dots as the sample drivers of CUPS take them (1 = black,
// their resolution): page-1-epson.ras and page-1-label.ras.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/photo_page.h"
#include "bitmap/cximage.h"

namespace {

// 72 mm at 203 dpi, the longest page size of the 72 mm paper.
constexpr unsigned kDefaultWidth = 576;
constexpr unsigned kDefaultHeight = 26208;
constexpr unsigned kDpi = 203;

// The ordered-dither method of the page image, which gives a 1-bit page that
// still looks like the photo.
constexpr std::int64_t kBayerMethod = 1;

struct Depth {
  unsigned bitsPerPixel;
  unsigned bitsPerColor;
  cups_cspace_t colorSpace;
};

constexpr Depth kDepths[] = {
    {1, 1, CUPS_CSPACE_W},
    {8, 8, CUPS_CSPACE_W},
    {24, 8, CUPS_CSPACE_RGB},
    {32, 8, CUPS_CSPACE_RGBA},
};

// The colour pages take three differently grained planes as their bytes, so
// that no two bytes of a pixel repeat each other.
constexpr unsigned kPlaneSeeds[] = {1, 2, 3};

unsigned bytesPerLine(unsigned width, unsigned bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

// The page's raster lines, one after the other.
std::vector<std::uint8_t> pageLines(const Depth& depth, unsigned width, unsigned height,
                                    const std::vector<std::uint8_t> planes[3]) {
  unsigned lineBytes = bytesPerLine(width, depth.bitsPerPixel);
  std::vector<std::uint8_t> lines(static_cast<size_t>(lineBytes) * height);
  switch (depth.bitsPerPixel) {
    case 1: {
      CxImage image(0);
      image.CreateFromArray(const_cast<std::uint8_t*>(planes[0].data()), width, height, 8, width, false);
      image.Dither(kBayerMethod);
      // Index 1 is white in the page image, as a 1 bit is in a 1-bit raster.
      for (unsigned y = 0; y < height; ++y)
        std::memcpy(&lines[static_cast<size_t>(y) * lineBytes], image.GetBits(y), lineBytes);
      break;
    }
    case 8:
      lines = planes[0];
      break;
    default: {
      unsigned pixelBytes = depth.bitsPerPixel / 8;
      for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        for (unsigned c = 0; c < 3; ++c) lines[i * pixelBytes + c] = planes[c][i];
        if (pixelBytes == 4) lines[i * pixelBytes + 3] = 0xFF;
      }
    }
  }
  return lines;
}

// A peer driver's header: the colour space, resolution and rows per pass its
// PPD sets for 1-bit output.
struct PeerPage {
  const char* file;
  unsigned xDpi, yDpi;
  unsigned rowCount;
};

constexpr PeerPage kPeerPages[] = {
    {"page-1-epson.ras", 120, 72, 8},   // epson9.ppd, 120 x 72 dpi
    {"page-1-label.ras", 203, 203, 0},  // zebraep2.ppd, 203 dpi
};

bool writeRaster(const std::string& path, const Depth& depth, unsigned width, unsigned height,
                 const std::vector<std::uint8_t>& lines, const PeerPage* peer = nullptr) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // Uncompressed, as Ghostscript's raster device hands pages to the filter.
  cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.HWResolution[0] = header.HWResolution[1] = kDpi;
  header.PageSize[0] = width * 72 / kDpi;
  header.PageSize[1] = height * 72 / kDpi;
  header.NumCopies = 1;
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBitsPerPixel = depth.bitsPerPixel;
  header.cupsBitsPerColor = depth.bitsPerColor;
  header.cupsBytesPerLine = bytesPerLine(width, depth.bitsPerPixel);
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = depth.colorSpace;
  if (peer) {
    header.HWResolution[0] = peer->xDpi;
    header.HWResolution[1] = peer->yDpi;
    header.PageSize[0] = width * 72 / peer->xDpi;
    header.PageSize[1] = height * 72 / peer->yDpi;
    header.cupsRowCount = peer->rowCount;
    header.cupsColorSpace = CUPS_CSPACE_K;
  }
  bool ok = ras && cupsRasterWriteHeader2(ras, &header) &&
            cupsRasterWritePixels(ras, const_cast<std::uint8_t*>(lines.data()),
                                  static_cast<unsigned>(lines.size())) == lines.size();
  if (ras) cupsRasterClose(ras);
  return close(fd) == 0 && ok;
}

bool writePgm(const std::string& path, unsigned width, unsigned height, const std::vector<std::uint8_t>& grey) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%u %u\n255\n", width, height);
  bool ok = std::fwrite(grey.data(), 1, grey.size(), f) == grey.size();
  return std::fclose(f) == 0 && ok;
}

int usage() {
  std::fputs("usage: make_long_job [--width N] [--height N] OUTDIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned width = kDefaultWidth, height = kDefaultHeight;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--width" || arg == "--height") && i + 1 < argc) {
      unsigned long v = std::strtoul(argv[++i], nullptr, 10);
      if (v == 0 || v > 65535) return usage();
      (arg == "--width" ? width : height) = static_cast<unsigned>(v);
    } else if (dir.empty() && arg[0] != '-') {
      dir = arg;
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();

  std::vector<std::uint8_t> planes[3];
  for (unsigned c = 0; c < 3; ++c) planes[c] = photoGreyPlane(width, height, kPlaneSeeds[c]);

  for (const Depth& depth : kDepths) {
    std::string path = dir + "/page-" + std::to_string(depth.bitsPerPixel) + ".ras";
    if (!writeRaster(path, depth, width, height, pageLines(depth, width, height, planes))) {
      std::perror(path.c_str());
      return 1;
    }
  }
  // The same dots with 1 meaning black.
  std::vector<std::uint8_t> dots = pageLines(kDepths[0], width, height, planes);
  for (auto& byte : dots) byte = static_cast<std::uint8_t>(~byte);
  for (const PeerPage& peer : kPeerPages) {
    std::string path = dir + "/" + peer.file;
    if (!writeRaster(path, kDepths[0], width, height, dots, &peer)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  std::string pgm = dir + "/page-8.pgm";
  if (!writePgm(pgm, width, height, planes[0])) {
    std::perror(pgm.c_str());
    return 1;
  }
  return 0;
}
