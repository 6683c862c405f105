#include "bitmap/receipt_job.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "bitmap/page_capture.h"
#include "bitmap/page_limits.h"

ReceiptJob::ReceiptJob(const JobContext& context, RefusedPage refused)
    : context_(context), refusedPolicy_(refused) {}

void ReceiptJob::report(JobMessage kind, const char* format, ...) const {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  context_.tell(kind, text);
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
      SkipPageLines(source, &header, context_);
    } else if (PagePrintBitmap(source, &header, context_) != 0) {
      trace("Page %d sent no bands", pages_);
    }
    endPage(context_);
  }
  return pages_;
}

JobEnd ReceiptJob::finish() {
  JobEnd end = pages_ == 0 ? JobEnd::NoPage : context_.isCanceled() ? JobEnd::Canceled : JobEnd::Printed;
  endJob(context_, end);
  return end;
}
