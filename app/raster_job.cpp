#include "app/raster_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/device_stream.h"
#include "app/driver_table.h"
#include "app/job_attributes.h"
#include "app/job_trace.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/page_checks.h"
#include "app/printer_link.h"
#include "bitmap/cximage.h"
#include "bitmap/page_capture.h"
#include "bitmap/page_limits.h"
#include "printer/framing.h"
#include "printer/printer_models.h"
#include "settings/job_context.h"
#include "settings/job_settings.h"

namespace {

// White in the 8-bit grey PAPPL is asked for (sGray: 0 black, 255 white).
constexpr unsigned char kWhite = 0xFF;

// What a run of a job keeps between callbacks. PAPPL calls every callback of
// one run in one thread; PAPPL 1.3.1 could run one job in two threads at
// once (see job_gate.h and job_start.h, which now stop that at the start):
// so the state is the thread's, never shared through the job, and a second
// run of a job holds none of it and prints nothing.
struct RasterJob {
  int printerId = 0;
  int jobId = 0;
  pappl_job_t* job = nullptr;
  JobTurn turn = JobTurn::Ended;
  ST_Print_Setting settings;
  std::FILE* stream = nullptr;
  cups_page_header2_t header;  // the page in hand, as the engine reads it
  unsigned char* page = nullptr;
  int pages = 0;
  std::size_t queries = 0;  // DLE EOT n in the bytes sent, each answered
  bool refused = false;     // the document was refused: its message stays the job's

  RasterJob() = default;
  RasterJob(const RasterJob&) = delete;
  RasterJob& operator=(const RasterJob&) = delete;
  // A run PAPPL left without its last callback ends here, when the thread
  // starts another run or ends: its bytes are dropped (the device may be
  // gone by then) and the printer goes to the next job.
  ~RasterJob() {
    std::free(page);
    if (stream) {
      dropDeviceStream(stream);
      std::fclose(stream);
    }
    if (turn == JobTurn::Print) leaveJobGate(printerId, jobId);
  }
};

thread_local std::unique_ptr<RasterJob> t_run;

// The run of this job on this thread, when it prints.
RasterJob* jobData(pappl_job_t* job) {
  RasterJob* run = t_run.get();
  return run && run->job == job && run->turn == JobTurn::Print && run->stream ? run : nullptr;
}

// A second run of the job on this thread: every callback does nothing.
bool duplicateRun(pappl_job_t* job) {
  RasterJob* run = t_run.get();
  return run && run->job == job && run->turn == JobTurn::Duplicate;
}

// What the engine is handed for each call: the job's settings and printer
// stream, PAPPL's word on whether the job has been cancelled, and its log.
JobContext contextOf(pappl_job_t* job, const RasterJob& data) {
  return JobContext{data.settings, data.stream, [job] { return papplJobIsCanceled(job); }, jobTrace(job)};
}

// The filter's settings for this job: its built-in defaults under the job's
// attributes and the printer's defaults.
void buildSettings(pappl_job_t* job, const pappl_pr_options_t* options, int valueCount, const cups_option_t* values,
                   ST_Print_Setting* settings) {
  jobSettings(job, options, valueCount, values, settings);
}

// Ends the run in hand: the stream closes with its bytes sent.
void releaseJob() {
  RasterJob* run = t_run.get();
  if (run && run->stream) {
    std::fclose(run->stream);
    run->stream = nullptr;
  }
  t_run.reset();
}

// The engine's page from the lines PAPPL sent: one 8-bit grey copy, as wide
// as the head prints (the engine's held lines); PAPPL itself repeats the
// document for further copies.
cups_page_header2_t engineHeader(const pappl_pr_options_t* options, int headDots) {
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.cupsWidth = heldLines(options->header, headDots).width;
  header.cupsHeight = options->header.cupsHeight;
  header.cupsBitsPerPixel = 8;
  header.cupsBitsPerColor = 8;
  // Lines laid at the page image's row length, their pad white as the page
  // image's fill is, so the page image takes the page over without a copy.
  header.cupsBytesPerLine = static_cast<unsigned>(storedRowBytes(header.cupsWidth, 8));
  header.NumCopies = 1;
  return header;
}

}  // namespace

// Every call to the framing is here, in the callbacks below, in the filter's
// order: jobSetup, then per page (after jobFirstPage on the first) pageSetup,
// the page, endPage, then endJob.

bool rasterStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  // A run this thread did not finish (PAPPL skipped its last callback) ends first.
  t_run.reset();
  auto run = std::unique_ptr<RasterJob>(new (std::nothrow) RasterJob);
  if (!run) return false;
  run->printerId = papplPrinterGetID(papplJobGetPrinter(job));
  run->jobId = papplJobGetID(job);
  run->job = job;
  run->turn = enterJobGate(job);
  if (run->turn != JobTurn::Print) {
    bool duplicate = run->turn == JobTurn::Duplicate;
    t_run = std::move(run);
    return duplicate;
  }
  t_run = std::move(run);
  RasterJob* data = t_run.get();

  cups_option_t* values = nullptr;
  int valueCount = jobVendorValues(job, options, &values);
  char message[512];
  if (!vendorValuesSupported(valueCount, values, message, sizeof message)) {
    cupsFreeOptions(valueCount, values);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message);
    papplJobSetMessage(job, "%s", message);
    papplJobSetReasons(job, PAPPL_JREASON_ERRORS_DETECTED, PAPPL_JREASON_NONE);
    releaseJob();
    return false;
  }
  // No receipt goes into a printer without paper or with its cover open.
  if (!waitUntilPrinterReady(job, device)) {
    cupsFreeOptions(valueCount, values);
    releaseJob();
    return false;
  }
  buildSettings(job, options, valueCount, values, &data->settings);
  cupsFreeOptions(valueCount, values);
  data->stream = openDeviceStream(device, &data->queries, job);
  if (!data->stream) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open a stream to the printer.");
    releaseJob();
    return false;
  }
  jobSetup(contextOf(job, *data));
  return true;
}

bool refuseRasterDocument(pappl_job_t* job, const char* message) {
  if (RasterJob* run = t_run.get(); run && run->job == job) run->refused = true;
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message);
  papplJobSetMessage(job, "%s", message);
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  return false;
}

bool rasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* /*device*/, unsigned /*page*/) {
  if (duplicateRun(job)) return true;
  RasterJob* data = jobData(job);
  if (!data) return false;
  std::free(data->page);
  data->page = nullptr;
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page of %ux%u dots, %u bits per pixel, %u bytes per line.",
              options->header.cupsWidth, options->header.cupsHeight, options->header.cupsBitsPerPixel,
              options->header.cupsBytesPerLine);
  // Every line PAPPL hands over is cupsBytesPerLine long: the header must
  // agree with itself before a byte of a line is taken.
  if (const char* problem = rasterPageProblem(options->header, kMaxRawPageBytes)) {
    return refuseRasterDocument(job, problem);
  }
  // PWG and Apple raster pages come as the client rendered them; one at another
  // resolution would print at the wrong size, so it is refused, not printed.
  unsigned dpi = static_cast<unsigned>(options->printer_resolution[0]);
  if (options->header.HWResolution[0] != dpi || options->header.HWResolution[1] != dpi) {
    char message[128];
    std::snprintf(message, sizeof message, "Page at %ux%u dpi: the printer prints %u dpi.",
                  options->header.HWResolution[0], options->header.HWResolution[1], dpi);
    return refuseRasterDocument(job, message);
  }
  if (options->header.cupsBitsPerPixel != 8) return refuseRasterDocument(job, "The page is not 8-bit grey.");
  data->header = engineHeader(options, data->settings.headDots);
  unsigned long long bytes = static_cast<unsigned long long>(data->header.cupsBytesPerLine) * data->header.cupsHeight;
  if (bytes >= kMaxRawPageBytes || PageImageBytes(&data->header) >= kMaxRawPageBytes) {
    return refuseRasterDocument(job, "The page is too large.");
  }
  data->page = static_cast<unsigned char*>(std::malloc(bytes));
  if (!data->page) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to allocate memory for a page.");
    return false;
  }
  // Lines that never come print as nothing, never as black.
  std::memset(data->page, kWhite, bytes);
  JobContext context = contextOf(job, *data);
  if (data->pages == 0) jobFirstPage(context);
  pageSetup(context, &data->header);
  ++data->pages;
  return true;
}

bool rasterWriteLine(pappl_job_t* job, pappl_pr_options_t* /*options*/, pappl_device_t* /*device*/, unsigned y,
                     const unsigned char* line) {
  if (duplicateRun(job)) return true;
  RasterJob* data = jobData(job);
  if (!data || !data->page) return false;
  // The page's width was checked against the line length PAPPL reads with;
  // the columns past the head's are not kept.
  if (y < data->header.cupsHeight) {
    std::memcpy(data->page + static_cast<size_t>(y) * data->header.cupsBytesPerLine, line,
                data->header.cupsWidth);
  }
  return true;
}

bool rasterEndPage(pappl_job_t* job, pappl_pr_options_t* /*options*/, pappl_device_t* /*device*/, unsigned /*page*/) {
  if (duplicateRun(job)) return true;
  RasterJob* data = jobData(job);
  if (!data || !data->page) return false;
  JobContext context = contextOf(job, *data);
  unsigned char* page = data->page;
  data->page = nullptr;
  // As in the filter, a page cancelled while it came in is not worth
  // reducing; it is still closed below.
  if (context.isCanceled()) {
    std::free(page);
    endPage(context);
    return std::ferror(data->stream) == 0;
  }
  CxImage* image = new (std::nothrow) CxImage(0);
  // The page image takes the page over (and frees it, built or not).
  bool built = image && TakeOverRawPage(image, &data->header, page, context.trace);
  if (!image) std::free(page);
  // As in the filter, a page whose image fails is still closed.
  if (built) PrintPageImage(image, &data->header, context);
  delete image;
  endPage(context);
  if (!built) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to build the page image.");
  return built && std::ferror(data->stream) == 0;
}

bool rasterEndJob(pappl_job_t* job, pappl_pr_options_t* /*options*/, pappl_device_t* device) {
  if (duplicateRun(job)) {
    t_run.reset();
    return true;
  }
  RasterJob* data = jobData(job);
  if (!data) {
    t_run.reset();
    return false;
  }
  JobContext context = contextOf(job, *data);
  JobEnd end = data->pages == 0 ? JobEnd::NoPage : context.isCanceled() ? JobEnd::Canceled : JobEnd::Printed;
  endJob(context, end);
  // As the filter fails a job without pages, so does the app: it printed nothing.
  bool noPage = end == JobEnd::NoPage && !data->refused && !context.isCanceled();
  if (noPage) refuseRasterDocument(job, "The document has no page to print.");
  bool written = std::fflush(data->stream) == 0 && std::ferror(data->stream) == 0;
  if (!written) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send the job to the printer.");
  // A printer that took not all of the job owes no answers worth a wait.
  if (written) collectJobReplies(job, device, data->queries);
  bool refused = data->refused;
  releaseJob();
  if (!refused) noteJobSent(job, written);
  return written && !noPage;
}

bool rasterRunPrints(pappl_job_t* job) { return jobData(job) != nullptr; }
