#include "driver/document_job.h"

// The PPD reader is marked deprecated in favour of the IPP destination API,
// which a filter can't use: it is handed a PPD file, not a destination.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <strings.h>

#include "document/grey_pages.h"
#include "driver/filter_run.h"
#include "driver/job_options.h"
#include "printer/framing.h"
#include "settings/job_context.h"

namespace {

constexpr const char* kTextSizeOption = "TextSize";
constexpr const char* kCollateOption = "Collate";

// Collated copies print the document once per copy; past this many pages in
// all, each page carries its copies instead, as uncollated.
constexpr std::size_t kMostCollatedPages = 1000;

bool isTrue(const char* value) {
  return strcasecmp(value, "true") == 0 || strcasecmp(value, "yes") == 0 || strcasecmp(value, "on") == 0;
}

// Points in an inch, the PPD's unit of length.
constexpr double kPointsPerInch = 72.0;

std::string fromErrno(const std::string& what) { return what + ": " + std::strerror(errno) + "."; }

// Only a regular file is opened: a FIFO named as the PPD would hold the job.
bool isRegularFile(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Each page as many times as the spooler's copies argument says, as a
// raster of the pages would carry them in its headers; collated, the whole
// document once per copy instead, each page once.
class JobCopies : public PageSource {
 public:
  JobCopies(PageSource& pages, unsigned copies, bool collated)
      : pages_(pages), copies_(copies), rounds_(collated ? copies : 1) {}
  bool nextPage(cups_page_header2_t* header) override {
    while (!pages_.nextPage(header)) {
      if (++round_ >= rounds_ || !pages_.rewind()) return false;
    }
    header->NumCopies = rounds_ > 1 ? 1 : copies_;
    return true;
  }
  bool readRow(unsigned char* row, unsigned keep) override { return pages_.readRow(row, keep); }

 private:
  PageSource& pages_;
  unsigned copies_;
  unsigned rounds_;
  unsigned round_ = 0;
};

}  // namespace

bool checkArguments(const DocumentJob& job, const char* program) {
  if (job.argc >= 6 && job.argc <= 7) return true;
  std::fprintf(stderr, "ERROR: %s job-id user title copies options [file]\n", program);
  return false;
}

bool readDocument(const DocumentJob& job, std::vector<unsigned char>* bytes, std::string* error) {
  int fd = 0;
  if (job.file()) {
    fd = open(job.file(), O_RDONLY);
    if (fd < 0) {
      *error = fromErrno(std::string("Unable to open the document ") + job.file());
      return false;
    }
  }
  bool ok = readDocumentBytes(fd, bytes, error);
  if (fd != 0) close(fd);
  return ok;
}

Paper paperOf(const DocumentJob& job) {
  Paper paper;
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(job.options(), 0, &options);
  // The job's own text size, whatever the PPD offers; else the queue's below.
  const char* textSize = cupsGetOption(kTextSizeOption, count, options);
  if (textSize) paper.textSize = MyAtoiFirstChar(textSize);
  // Collated copies as the job or the queue's default names them: IPP's
  // multiple-document-handling, which pdftopdf follows for PDF too, or Collate.
  const char* handling = cupsGetOption("multiple-document-handling", count, options);
  const char* collate = cupsGetOption(kCollateOption, count, options);
  if (handling) paper.collate = std::strcmp(handling, "separate-documents-uncollated-copies") != 0;
  if (collate) paper.collate = isTrue(collate);
  const char* path = std::getenv("PPD");
  ppd_file_t* ppd = isRegularFile(path) ? ppdOpenFile(path) : nullptr;
  if (!ppd) {
    cupsFreeOptions(count, options);
    return paper;
  }
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, count, options);
  cupsFreeOptions(count, options);
  if (ppd_choice_t* size = ppdFindMarkedChoice(ppd, kTextSizeOption); size && !textSize)
    paper.textSize = MyAtoiFirstChar(size->choice);

  if (ppd_choice_t* resolution = ppdFindMarkedChoice(ppd, "Resolution")) {
    int dpi = MyAtoiFirstChar(resolution->choice);
    if (dpi >= 72 && dpi <= 1200) paper.dpi = static_cast<unsigned>(dpi);
  }
  // The head's dots in whole bytes, as the page raster's rows reach the
  // printer: 72 mm at 203 dpi is 575.2 dots, sent as 72 bytes, 576 dots.
  if (ppd_size_t* size = ppdPageSize(ppd, nullptr)) {
    double dots = size->width * paper.dpi / kPointsPerInch;
    if (dots >= 8 && dots <= 65535 * 8.0) paper.dots = (static_cast<unsigned>(dots + 0.5) + 7) / 8 * 8;
  }
  if (ppd->nickname) paper.model = ppd->nickname;
  for (ppd_option_t* option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd)) {
    if (std::strcmp(option->keyword, "PageRegion") == 0) continue;
    ppd_choice_t* chosen = ppdFindMarkedChoice(ppd, option->keyword);
    const char* text = chosen ? chosen->text : option->defchoice;
    paper.settings.emplace_back(option->text[0] ? option->text : option->keyword, text ? text : "");
  }
  ppdClose(ppd);
  return paper;
}

int printPages(const DocumentJob& job, std::vector<GreyPicture> pages, const Paper& paper,
               const std::string& leadingOptions) {
  const std::size_t count = pages.size();
  int copies = MyAtoiFirstChar(job.argv[4]);
  const bool collated = collates(job, paper, count);
  GreyPages source(std::move(pages), paper.dpi, copies > 0 ? static_cast<unsigned>(copies) : 1, collated);
  return printWhenReady(job, leadingOptions, [&](const JobContext&, ReceiptJob* receipt) {
    printWithCopies(job, source, receipt, collated);
    return true;
  });
}

int printWhenReady(const DocumentJob& job, const std::string& leadingOptions, const PrintPages& print) {
  std::string options = leadingOptions;
  if (*job.options()) options += (options.empty() ? "" : " ") + std::string(job.options());
  char* args[] = {job.argv[0], job.argv[1], job.argv[2], job.argv[3], job.argv[4],
                  const_cast<char*>(options.c_str()), nullptr};
  // Descriptor 0 stands for the document's input, read before or after.
  return runFilterJob(6, args, 0, print);
}

bool collates(const DocumentJob& job, const Paper& paper, std::size_t pages) {
  const int copies = MyAtoiFirstChar(job.argv[4]);
  if (!paper.collate || pages < 2 || copies < 2) return false;
  if (pages * static_cast<std::size_t>(copies) <= kMostCollatedPages) return true;
  std::fprintf(stderr, "WARNING: %d copies of %zu pages are too many to collate; each page prints its copies together\n",
               copies, pages);
  return false;
}

void printWithCopies(const DocumentJob& job, PageSource& pages, ReceiptJob* receipt, bool collated) {
  int copies = MyAtoiFirstChar(job.argv[4]);
  JobCopies withCopies(pages, copies > 0 ? static_cast<unsigned>(copies) : 1, collated);
  receipt->printPages(withCopies);
}

int refuseDocument(const DocumentJob& job, const std::string& why) {
  std::fprintf(stderr, "ERROR: %s\n", why.c_str());
  ST_Print_Setting settings;
  initializeSettings(job.argc, job.argv, &settings);
  const JobContext context{settings, stdout, {}, {}};
  jobSetup(context);
  endJob(context, JobEnd::NoPage);
  std::fflush(stdout);
  return 1;
}

#pragma GCC diagnostic pop
