#include "bitmap/page_capture.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "bitmap/image_handler.h"
#include "bitmap/page_memory.h"
#include "printer/band_writer.h"

namespace {

// White at every raster depth the engine takes.
constexpr unsigned char kWhiteByte = 0xFF;

// Where each held line lies in the raw page. Lines shorter than the page
// image's stored row (575 dots of 8 bits, as gstoraster makes them for the
// 72 mm PPDs, against a 576-byte row) are laid at the stored row's length and
// padded white, as the page image would pad them: the image then takes the
// page over where it lies instead of copying it into a second full page.
unsigned long long heldRowBytes(const cups_page_header2_t& header, const HeldLines& held) {
  switch (header.cupsBitsPerPixel) {
    case 1: case 4: case 8: break;
    default: return held.bytesPerLine;
  }
  if (held.width == 0) return held.bytesPerLine;
  unsigned long long stored = storedRowBytes(held.width, header.cupsBitsPerPixel);
  return stored > held.bytesPerLine ? stored : held.bytesPerLine;
}

}  // namespace

bool TakeOverRawPage(CxImage* image, const cups_page_header2_t* header, unsigned char* raw) {
  return image->TakeOverArray(raw, header->cupsWidth, header->cupsHeight, header->cupsBitsPerPixel,
                              header->cupsBytesPerLine);
}

PrintBitmap halftonePage(CxImage* image, const JobContext& job) {
  long cjBits = 0, lDelta = 0;
  int cx = 0, cy = 0;
  unsigned char* bits = CxImageHandler(image, &job.settings, &cjBits, &lDelta, &cx, &cy, job.trace);
  return {bits, lDelta, cx, cy};
}

unsigned char* GetCupsRawBitmapData(PageSource& source, cups_page_header2_t* header, const JobContext& job) {
  // Only the columns the head prints are held.
  const HeldLines held = heldLines(*header, job.settings.headDots);
  const unsigned long long lineBytes = heldRowBytes(*header, held);
  const unsigned long long size = lineBytes * header->cupsHeight;
  // Not zeroed: every byte is written below, by its line, the white past its
  // end, or the white fill.
  auto* raw = size < kMaxRawPageBytes ? static_cast<unsigned char*>(mallocPageBuffer(size)) : nullptr;
  if (!raw) return nullptr;
  for (unsigned y = 0; y < header->cupsHeight; ++y) {
    unsigned char* line = raw + y * lineBytes;
    if (job.isCanceled() || !source.readRow(line, held.bytesPerLine)) {
      // What the source did not deliver prints as nothing, never as black.
      std::memset(line, kWhiteByte, size - y * lineBytes);
      break;
    }
    std::memset(line + held.bytesPerLine, kWhiteByte, lineBytes - held.bytesPerLine);
  }
  header->cupsWidth = held.width;
  header->cupsBytesPerLine = static_cast<unsigned>(lineBytes);
  return raw;
}

void SkipPageLines(PageSource& source, const cups_page_header2_t* header, const JobContext& job) {
  for (unsigned y = 0; y < header->cupsHeight; ++y) {
    if (job.isCanceled() || !source.readRow(nullptr, 0)) return;
  }
}

int PagePrintBitmap(PageSource& source, cups_page_header2_t* header, const JobContext& job) {
  unsigned char* raw = GetCupsRawBitmapData(source, header, job);
  if (!raw) {
    job.tell(JobMessage::Error, "Unable to allocate memory");
    // Keep the source in step so the rest of the job still prints.
    SkipPageLines(source, header, job);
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
  if (!TakeOverRawPage(image, header, raw)) {
    delete image;
    return 1;
  }
  PrintBitmap bitmap = halftonePage(image, job);
  delete image;
  if (!bitmap.bits) return 1;
  BandedPage page = bandedPage(job, bitmap.bits, bitmap.rowBytes, bitmap.height);
  SendPageBitmap2Printer(header, job, page);
  std::free(bitmap.bits);
  return 0;
}
