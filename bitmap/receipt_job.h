// The engine's one job: it takes pages from a page source and does all a page
// and a job need (framing, the page check, copies and their cuts, the head-width
// cut, blank trimming, bands, a cancel that ends the band in hand, the job's end
// by how it went), so the filter and the app print alike from their pages.
#pragma once

#include <cups/raster.h>

#include "printer/framing.h"
#include "printer/page_source.h"
#include "settings/job_context.h"

// The most copies of a page a job prints: CUPS's own default MaxCopies. The
// count is an unsigned 32-bit field that cupsd passes on as it is, and
// 2^32 - 1 copies would print for as long as the paper lasts.
constexpr unsigned kMaxCopies = 9999;

// What becomes of a page the page check refuses.
enum class RefusedPage {
  Skipped,  // framed and counted, nothing of it printed; the job goes on (the filter's way)
  EndsJob,  // nothing of it goes out and no further page is taken (the app's: the job ends with the reason)
};

class ReceiptJob {
 public:
  explicit ReceiptJob(const JobContext& context, RefusedPage refused = RefusedPage::Skipped);
  ReceiptJob(const ReceiptJob&) = delete;
  ReceiptJob& operator=(const ReceiptJob&) = delete;

  // The job's prologue, before the first page is asked for.
  void start();
  // Prints the source's pages until it has none, the job is cancelled, or a
  // refused page ends the job; returns the pages accepted so far.
  int printPages(PageSource& source);
  // The job's epilogue, as far as how it went allows; the end it had.
  JobEnd finish();

  int pages() const { return pages_; }
  // A page was refused by the page check (its message has been reported).
  bool refusedPage() const { return refused_; }

 private:
  void report(JobMessage kind, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  void trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  const JobContext& context_;
  RefusedPage refusedPolicy_;
  int pages_ = 0;
  bool refused_ = false;
  bool stopped_ = false;
  bool toldOfCut_ = false;
};
