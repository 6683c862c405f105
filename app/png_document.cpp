/*
 * Decodes a PNG job into 8-bit grey pixels in memory and hands them to PAPPL's image filter.
 * Registration ties printPng to image/png once per process. For each job, libpng decodes the whole
 * file first, then the file is opened again to find its resolution, and only then are print
 * options made and the page printed. A failure before printing ends the job with false.
 */
#include "app/png_document.h"

#include "app/passthrough.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its numbers high byte first: 00 00 2E 23 gives 11811.
unsigned long bigEndian32(const unsigned char* p) {
  return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
         (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// Pixels per inch from the pHYs chunk ahead of the image data; 0 when there
// is none or it is not in metres, which PAPPL takes as "no resolution".
int pixelsPerInch(std::FILE* file) {
  unsigned char head[8];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8 || std::memcmp(head, kSignature, 8) != 0)
    return 0;
  unsigned char chunk[8];
  // Each turn reads a chunk's length and type, then seeks past its data and 4 CRC bytes: a 13-byte
  // IHDR skips 17.
  while (std::fread(chunk, 1, 8, file) == 8) {
    unsigned long length = bigEndian32(chunk);
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0) return 0;
    if (std::memcmp(chunk + 4, "pHYs", 4) == 0 && length == 9) {
      unsigned char phys[9];
      if (std::fread(phys, 1, 9, file) != 9 || phys[8] != PNG_RESOLUTION_METER) return 0;
      // Metres to inches, rounded to nearest: 11811 per metre gives 299.9994, so 300.
      return static_cast<int>(bigEndian32(phys) * 0.0254 + 0.5);
    }
    // The chunk's data and its CRC.
    if (length > 0x7FFFFFFFUL || std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) return 0;
  }
  return 0;
}

bool printPng(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  const char* path = papplJobGetFilename(job);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to read the PNG document: %s", image.message);
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
  }
  // Grey, since the printer has no colour; transparency lies on white paper.
  image.format = PNG_FORMAT_GRAY;
  // Sized after the format is set, since the size follows from it: one byte a pixel, so 600x400
  // takes 240000 bytes.
  std::vector<unsigned char> pixels;
  try {
    pixels.resize(PNG_IMAGE_SIZE(image));
  } catch (const std::bad_alloc&) {
    // Only a finished read releases libpng's state by itself; stopping between begin and finish
    // must free it here.
    png_image_free(&image);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The PNG document is too large: %ux%u.", image.width, image.height);
    return false;
  }
  png_color white = {255, 255, 255};
  if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to read the PNG document: %s", image.message);
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
  }

  int ppi = 0;
  if (std::FILE* file = std::fopen(path, "rb")) {
    ppi = pixelsPerInch(file);
    std::fclose(file);
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "PNG document of %ux%u pixels at %d pixels per inch.", image.width,
              image.height, ppi);

  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (!options) return false;
  // The 1 is the bytes per pixel and has to match the grey format chosen above.
  bool printed = papplJobFilterImage(job, device, options, pixels.data(), static_cast<int>(image.width),
                                     static_cast<int>(image.height), 1, ppi, true);
  papplJobDeletePrintOptions(options);
  return printed;
}

}  // namespace

void registerPngDocuments(pappl_system_t* system) {
  static std::once_flag once;
  std::call_once(once, [system] { papplSystemAddMIMEFilter(system, "image/png", kRawFormat, printPng, nullptr); });
}
