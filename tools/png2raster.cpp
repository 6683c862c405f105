// png2raster: turns a picture into a one-page CUPS raster job of 8-bit grey at
// 203 dpi, as the spooler's chain would hand it to tillprint. For demos and tests.
//   png2raster picture.png job.ras
#include <cups/raster.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> grey;  // one byte per pixel, 0 black, 255 white
};

bool readGreyPng(const char* path, Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "png2raster: %s: %s\n", path, image.message);
    return false;
  }
  // Transparent pixels are composed onto white paper.
  image.format = PNG_FORMAT_GRAY;
  png_color white = {255, 255, 255};
  picture.width = image.width;
  picture.height = image.height;
  picture.grey.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, &white, picture.grey.data(), 0, nullptr)) {
    std::fprintf(stderr, "png2raster: %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

bool writeRaster(const char* path, Picture& picture) {
  FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return false;
  }
  cups_raster_t* ras = cupsRasterOpen(fileno(out), CUPS_RASTER_WRITE);
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.HWResolution[0] = header.HWResolution[1] = 203;
  header.cupsWidth = picture.width;
  header.cupsHeight = picture.height;
  header.cupsBitsPerColor = header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = picture.width;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_W;
  header.NumCopies = 1;
  header.PageSize[0] = picture.width * 72 / 203;
  header.PageSize[1] = picture.height * 72 / 203;
  bool ok = ras && cupsRasterWriteHeader2(ras, &header) &&
            cupsRasterWritePixels(ras, picture.grey.data(), static_cast<unsigned>(picture.grey.size())) ==
                picture.grey.size();
  cupsRasterClose(ras);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::fprintf(stderr, "png2raster: %s: could not write the raster\n", path);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: png2raster picture.png job.ras\n", stderr);
    return 2;
  }
  Picture picture;
  return readGreyPng(argv[1], picture) && writeRaster(argv[2], picture) ? 0 : 1;
}
