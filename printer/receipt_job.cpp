#include "printer/receipt_job.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bitmap/cximage.h"
#include "bitmap/page_capture.h"
#include "bitmap/page_limits.h"
#include "bitmap/page_memory.h"
#include "printer/band_writer.h"

namespace {

// White at every raster depth the engine takes.
constexpr unsigned char kWhiteByte = 0xFF;

const char* prefixOf(JobMessage kind) {
  switch (kind) {
    case JobMessage::Info: return "INFO";
    case JobMessage::Warning: return "WARNING";
    case JobMessage::Error: return "ERROR";
    case JobMessage::Page: return "PAGE";
  }
  return "INFO";
}

}  // namespace

ReceiptJob::ReceiptJob(const JobContext& context, RefusedPage refused)
    : context_(context), refusedPolicy_(refused) {}

void ReceiptJob::report(JobMessage kind, const char* format, ...) const {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (context_.report) {
    context_.report(kind, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", prefixOf(kind), text);
  }
}

void ReceiptJob::trace(const char* format, ...) const {
  if (!context_.trace) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  context_.trace(text);
}

void ReceiptJob::start() { jobSetup(context_); }

int ReceiptJob::printPages(PageSource& source) {
  cups_page_header2_t header;
  // A cancelled job takes no further page; the one in hand is still closed.
  while (!stopped_ && !context_.isCanceled() && source.nextPage(&header)) {
    if (header.cupsHeight == 0 || header.cupsBytesPerLine == 0) {
      trace("Page %d has no rows: the document ends there", pages_ + 1);
      break;
    }
    std::string problem = pageProblem(header);
    if (!problem.empty() && refusedPolicy_ == RefusedPage::EndsJob) {
      report(JobMessage::Error, "%s", problem.c_str());
      refused_ = stopped_ = true;
      break;
    }
    if (pages_ == 0) jobFirstPage(context_);
    pageSetup(context_, &header);
    ++pages_;
    if (header.NumCopies > kMaxCopies) {
      report(JobMessage::Warning, "Page %d asks for %u copies; it prints %u, the most a page prints", pages_,
             header.NumCopies, kMaxCopies);
      header.NumCopies = kMaxCopies;
    }
    report(JobMessage::Page, "%d %u", pages_, header.NumCopies);
    trace("Page %d: %ux%u dots, %u bits per pixel, %u bytes per line, %u copies", pages_, header.cupsWidth,
          header.cupsHeight, header.cupsBitsPerPixel, header.cupsBytesPerLine, header.NumCopies);
    // A page wider than the model's head loses its right edge on the printer
    // whatever is sent; the row is cut to the head here and the log says so once.
    const int headDots = context_.settings.headDots;
    if (!toldOfCut_ && headDots > 0 && header.cupsWidth > static_cast<unsigned>(headDots)) {
      report(JobMessage::Info, "The page is %u dots wide and the print head %d: %u dots of each row are cut off",
             header.cupsWidth, headDots, header.cupsWidth - static_cast<unsigned>(headDots));
      toldOfCut_ = true;
    }
    // A page that fails still counts: it has been reported and is closed below.
    if (!problem.empty()) {
      report(JobMessage::Error, "%s", problem.c_str());
      refused_ = true;
      skipPage(source, header);
    } else {
      printPage(source, &header);
    }
    endPage(context_);
  }
  return pages_;
}

void ReceiptJob::skipPage(PageSource& source, const cups_page_header2_t& header) {
  for (unsigned y = 0; y < header.cupsHeight; ++y) {
    if (context_.isCanceled() || !source.readRow(nullptr, 0)) return;
  }
}

void ReceiptJob::printPage(PageSource& source, cups_page_header2_t* header) {
  // Only the columns the head prints are held.
  const HeldLines held = heldLines(*header, context_.settings.headDots);
  const unsigned long long lineBytes = held.bytesPerLine;
  const unsigned long long size = lineBytes * header->cupsHeight;
  // Not zeroed: every byte is written below, by its line or by the white fill.
  auto* raw = size < kMaxRawPageBytes ? static_cast<unsigned char*>(mallocPageBuffer(size)) : nullptr;
  if (!raw) {
    report(JobMessage::Error, "Unable to allocate memory");
    // Keep the source in step so the rest of the job still prints.
    skipPage(source, *header);
    return;
  }
  for (unsigned y = 0; y < header->cupsHeight; ++y) {
    unsigned char* line = raw + y * lineBytes;
    if (context_.isCanceled() || !source.readRow(line, held.bytesPerLine)) {
      // What the source did not deliver prints as nothing, never as black.
      std::memset(line, kWhiteByte, size - y * lineBytes);
      break;
    }
  }
  header->cupsWidth = held.width;
  header->cupsBytesPerLine = held.bytesPerLine;
  // A page cancelled while it was read is not worth reducing.
  if (context_.isCanceled()) {
    std::free(raw);
    return;
  }
  CxImage* image = new (std::nothrow) CxImage(0);
  if (!image) {
    std::free(raw);
    return;
  }
  // The page image takes the raw page over, and the reductions write over
  // their source: at 1, 4 and 8 bits the raw page is the only full page held,
  // at 24 and 32 bits its grey is the only one beside it.
  if (!TakeOverRawPage(image, header, raw)) {
    trace("Page %d at %u bits per pixel makes no page image", pages_, header->cupsBitsPerPixel);
    delete image;
    return;
  }
  PrintBitmap bitmap = halftonePage(image, context_);
  delete image;
  if (!bitmap.bits) return;
  BandedPage page = bandedPage(context_, bitmap.bits, bitmap.rowBytes, bitmap.height);
  for (unsigned copy = 1; copy <= header->NumCopies && !context_.isCanceled(); ++copy) {
    writeBands(context_, page);
    std::fflush(context_.out);
    // The page's last copy is cut after its page epilogue.
    if (context_.settings.cutEach == 1 && copy < header->NumCopies && !context_.isCanceled()) cutReceipt(context_);
  }
  std::free(bitmap.bits);
}

JobEnd ReceiptJob::finish() {
  JobEnd end = pages_ == 0 ? JobEnd::NoPage : context_.isCanceled() ? JobEnd::Canceled : JobEnd::Printed;
  endJob(context_, end);
  return end;
}
