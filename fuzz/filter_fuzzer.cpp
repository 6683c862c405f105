// libFuzzer entry: each input is one job through the whole filter, from its
// option string and libcups's raster reader to a printer stream that goes nowhere.
#include <cups/raster.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmap/page_capture.h"
#include "bitmap/receipt_job.h"
#include "driver/job_options.h"
#include "driver/trace.h"
#include "fuzz/fuzz_input.h"
#include "printer/raster_page_source.h"
#include "settings/job_context.h"

namespace {

// Pages the filter would really hold are kept to 64 KiB (576 dots by 113
// rows at 8 bits) and a few copies: halftoning a megabyte takes a second or
// two under the sanitizers, which would cut the runs a hundredfold, and
// nothing comes near libFuzzer's memory limit. Bigger pages are a matter of
// size, not of new paths; the filter's own refusals stay in play below.
constexpr unsigned long long kFuzzPageBytes = 1ULL << 16;
constexpr unsigned kFuzzCopies = 4;

struct StreamSource {
  const std::string* bytes;
  std::size_t offset;
};

ssize_t readSource(void* ctx, unsigned char* buffer, std::size_t want) {
  StreamSource* source = static_cast<StreamSource*>(ctx);
  std::size_t left = source->bytes->size() - source->offset;
  std::size_t n = want < left ? want : left;
  std::memcpy(buffer, source->bytes->data() + source->offset, n);
  source->offset += n;
  return static_cast<ssize_t>(n);
}

bool withinCap(const cups_page_header2_t& header) {
  unsigned long long raw = static_cast<unsigned long long>(header.cupsBytesPerLine) * header.cupsHeight;
  unsigned long long image = PageImageBytes(&header);
  // The filter turns these away before taking any memory for them.
  if (raw >= kMaxRawPageBytes || image >= kMaxRawPageBytes) return true;
  return raw <= kFuzzPageBytes && image <= kFuzzPageBytes && header.NumCopies <= kFuzzCopies;
}

}  // namespace

extern "C" int __real_cupsRasterReadHeader2(cups_raster_t* ras, cups_page_header2_t* header);

// The filter's header reads come here (the harness links with
// --wrap=cupsRasterReadHeader2): a page over the cap ends the job as a failed read would.
extern "C" int __wrap_cupsRasterReadHeader2(cups_raster_t* ras, cups_page_header2_t* header) {
  return __real_cupsRasterReadHeader2(ras, header) && withinCap(*header);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The printer stream is not looked at; the sanitizers judge the run.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzinput::Job job = fuzzinput::split(data, size);
  char program[] = "tillprint", jobId[] = "1", user[] = "fuzz", title[] = "fuzz", copies[] = "1";
  char* argv[] = {program, jobId, user, title, copies, job.options.data(), nullptr};

  ST_Print_Setting settings;
  initializeSettings(6, argv, &settings);
  JobContext context{settings, stdout, {}, filterTrace};
  ReceiptJob receipt(context);
  receipt.start();
  StreamSource source{&job.raster, 0};
  cups_raster_t* ras = cupsRasterOpenIO(readSource, &source, CUPS_RASTER_READ);
  RasterPageSource pages(ras);
  receipt.printPages(pages);
  receipt.finish();
  cupsRasterClose(ras);
  return 0;
}
