#include "bitmap/page_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bitmap/image_handler.h"
#include "bitmap/page_limits.h"
#include "bitmap/page_memory.h"
#include "printer/band_writer.h"
#include "printer/commands.h"

namespace {

// Lines are skipped through a buffer of this size, whatever their length.
constexpr unsigned kSkipChunk = 64 * 1024;

// White at every raster depth the filter takes.
constexpr unsigned char kWhiteByte = 0xFF;

void trace(const TraceSink& sink, const char* format, long a, long b, long c, long d) {
  char line[512] = {0};
  std::snprintf(line, sizeof line, format, static_cast<int>(a), static_cast<int>(b),
                static_cast<int>(c), static_cast<int>(d));
  Dbg_WriteStr(sink, line);
}

// Reads `bytes` of the page's lines and drops them; false at a cancel or the
// end of the stream.
bool skipBytes(cups_raster_t* ras, unsigned bytes, const JobContext& job) {
  unsigned char chunk[kSkipChunk];
  for (unsigned left = bytes; left > 0;) {
    unsigned n = left < kSkipChunk ? left : kSkipChunk;
    if (job.isCanceled() || cupsRasterReadPixels(ras, chunk, n) == 0) return false;
    left -= n;
  }
  return true;
}

}  // namespace

unsigned long long PageImageBytes(const cups_page_header2_t* header) {
  unsigned long long storedBits = 0;
  switch (header->cupsBitsPerPixel) {
    case 1: case 4: case 8: case 24: storedBits = header->cupsBitsPerPixel; break;
    case 32: storedBits = 24; break;
    default: return 0;
  }
  unsigned long long rowBytes = storedRowBytes(header->cupsWidth, storedBits);
  if (header->cupsHeight != 0 && rowBytes > ~0ULL / header->cupsHeight) return ~0ULL;
  return rowBytes * header->cupsHeight;
}

void SkipPageLines(cups_raster_t* ras, const cups_page_header2_t* header, const JobContext& job) {
  for (unsigned y = 0; y < header->cupsHeight; ++y) {
    if (!skipBytes(ras, header->cupsBytesPerLine, job)) return;
  }
}

unsigned char* GetCupsRawBitmapData(cups_raster_t* ras, cups_page_header2_t* header, const HeldLines& held,
                                    const JobContext& job) {
  unsigned long long lineBytes = held.bytesPerLine;
  unsigned long long size = lineBytes * header->cupsHeight;
  trace(job.trace, "GetRaw:%d,%d,%d,%d", static_cast<long>(header->cupsBytesPerLine), static_cast<long>(lineBytes),
        static_cast<long>(held.width), static_cast<long>(size));

  // Not zeroed: every byte is written below, by its line or by the white fill.
  unsigned char* raw = size < kMaxRawPageBytes ? static_cast<unsigned char*>(mallocPageBuffer(size)) : nullptr;
  if (!raw) {
    std::fputs("ERROR: Unable to allocate memory\n", stderr);
    return nullptr;
  }
  const unsigned dropped = header->cupsBytesPerLine - held.bytesPerLine;
  for (unsigned y = 0; y < header->cupsHeight; ++y) {
    unsigned char* line = raw + y * lineBytes;
    if (job.isCanceled() || cupsRasterReadPixels(ras, line, held.bytesPerLine) == 0 ||
        (dropped > 0 && !skipBytes(ras, dropped, job))) {
      // What the stream did not deliver prints as nothing, never as black.
      std::memset(line, kWhiteByte, size - y * lineBytes);
      break;
    }
  }
  header->cupsWidth = held.width;
  header->cupsBytesPerLine = held.bytesPerLine;
  return raw;
}

bool CreateCxImage(CxImage* image, cups_page_header2_t* header, unsigned char* raw, const TraceSink& sink) {
  trace(sink, "Create:w=%d,h=%d,b=%d,line=%d", header->cupsWidth, header->cupsHeight, header->cupsBitsPerPixel,
        header->cupsBytesPerLine);
  return image->CreateFromArray(raw, header->cupsWidth, header->cupsHeight, header->cupsBitsPerPixel,
                                header->cupsBytesPerLine, false);
}

bool TakeOverRawPage(CxImage* image, cups_page_header2_t* header, unsigned char* raw, const TraceSink& sink) {
  trace(sink, "Create:w=%d,h=%d,b=%d,line=%d", header->cupsWidth, header->cupsHeight, header->cupsBitsPerPixel,
        header->cupsBytesPerLine);
  return image->TakeOverArray(raw, header->cupsWidth, header->cupsHeight, header->cupsBitsPerPixel,
                              header->cupsBytesPerLine);
}

int PagePrintBitmap(cups_raster_t* ras, cups_page_header2_t* header, const JobContext& job) {
  // A band header carries the row width in two bytes; a wider page cannot be
  // described to the printer, so none of its work is worth doing.
  if (storedRowBytes(header->cupsWidth, 1) > static_cast<unsigned long long>(kBandMaxRowBytes)) {
    std::fprintf(stderr, "ERROR: Page is %u dots wide, more than the printer can take\n", header->cupsWidth);
    SkipPageLines(ras, header, job);
    return 1;
  }

  // The page image's size follows cupsWidth, not the lines the stream carries,
  // so it is held to the raw page's limit: otherwise a header of 1-byte lines
  // under a great width or height has a few bytes of stream take gigabytes.
  // The raw page as sent is held to it too, whatever part of it is kept.
  if (PageImageBytes(header) >= kMaxRawPageBytes ||
      static_cast<unsigned long long>(header->cupsBytesPerLine) * header->cupsHeight >= kMaxRawPageBytes) {
    std::fputs("ERROR: Unable to allocate memory\n", stderr);
    SkipPageLines(ras, header, job);
    return 1;
  }
  if (header->cupsHeight > kMaxPageRows) {
    std::fprintf(stderr, "ERROR: Page is %u rows long, more than the %u rows of the longest receipt\n",
                 header->cupsHeight, kMaxPageRows);
    SkipPageLines(ras, header, job);
    return 1;
  }

  // Only the columns the head prints are held.
  unsigned char* raw = GetCupsRawBitmapData(ras, header, heldLines(*header, job.settings.headDots), job);
  if (!raw) {
    // Keep the stream in step so the rest of the job still prints.
    SkipPageLines(ras, header, job);
    return 1;
  }
  // A page cancelled while it was read is not worth reducing.
  if (job.isCanceled()) {
    std::free(raw);
    return 1;
  }
  CxImage* image = new (std::nothrow) CxImage(0);
  if (!image) {
    std::free(raw);
    return 1;
  }
  // The page image takes the raw page over, and the reductions write over
  // their source: at 1, 4 and 8 bits the raw page is the only full page held,
  // at 24 and 32 bits its grey is the only one beside it.
  bool built = TakeOverRawPage(image, header, raw, job.trace);
  if (!built) {
    delete image;
    return 1;
  }

  int result = PrintPageImage(image, header, job);
  delete image;
  return result;
}

int PrintPageImage(CxImage* image, cups_page_header2_t* header, const JobContext& job) {
  long cjBits = 0, lDelta = 0;
  int cx = 0, cy = 0;
  unsigned char* bits = CxImageHandler(image, &job.settings, &cjBits, &lDelta, &cx, &cy, job.trace);
  if (!bits) return 1;
  trace(job.trace, "cjBits=%d,lDelta=%d,cx=%d,cy=%d", cjBits, lDelta, cx, cy);
  SendPageBitmap2Printer(header, job, bits, &cjBits, &lDelta, &cx, &cy);
  std::free(bits);
  return 0;
}
