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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "driver/job_options.h"
#include "printer/framing.h"
#include "settings/job_context.h"

namespace {

constexpr const char* kTextSizeOption = "TextSize";
constexpr const char* kCollateOption = "Collate";

// Collated copies write the document into the page raster once per copy; past
// this many pages in all, each page carries its copies instead, as uncollated.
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

std::string ownDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  *slash = '\0';
  return path;
}

// A file of its own for the raster, gone from the folder at once: it lives
// as long as the descriptor, which the raster filter reads as its input.
int rasterFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tillprint-document-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd >= 0) unlink(name.data());
  return fd;
}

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

int printPages(const DocumentJob& job, const std::vector<GreyPicture>& pages, const Paper& paper,
               const std::string& leadingOptions) {
  int fd = rasterFile();
  if (fd < 0) {
    std::fprintf(stderr, "ERROR: Unable to make a file for the page raster: %s\n", std::strerror(errno));
    return 1;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  int copies = MyAtoiFirstChar(job.argv[4]);
  if (copies < 1) copies = 1;
  // Collated, the document is written once per copy, each page once; else each
  // page carries the copies and the filter repeats it.
  bool whole = paper.collate && pages.size() > 1 && copies > 1;
  if (whole && pages.size() * static_cast<std::size_t>(copies) > kMostCollatedPages) {
    std::fprintf(stderr, "WARNING: %d copies of %zu pages are too many to collate; each page prints its copies together\n",
                 copies, pages.size());
    whole = false;
  }
  unsigned rounds = whole ? static_cast<unsigned>(copies) : 1;
  bool written = raster != nullptr;
  for (std::size_t i = 0; i < pages.size() * rounds; ++i) {
    const GreyPicture& page = pages[i % pages.size()];
    if (!written) break;
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    header.HWResolution[0] = header.HWResolution[1] = paper.dpi;
    header.PageSize[0] = static_cast<unsigned>(page.width * kPointsPerInch / paper.dpi + 0.5);
    header.PageSize[1] = static_cast<unsigned>(page.height * kPointsPerInch / paper.dpi + 0.5);
    header.NumCopies = whole ? 1 : static_cast<unsigned>(copies);
    header.cupsWidth = page.width;
    header.cupsHeight = page.height;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 8;
    header.cupsBytesPerLine = page.width;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_W;
    header.cupsNumColors = 1;
    written = cupsRasterWriteHeader2(raster, &header) &&
              cupsRasterWritePixels(raster, const_cast<unsigned char*>(page.pixels.data()),
                                    static_cast<unsigned>(page.pixels.size())) == page.pixels.size();
  }
  if (raster) cupsRasterClose(raster);
  if (!written || lseek(fd, 0, SEEK_SET) != 0 || dup2(fd, 0) != 0) {
    std::fprintf(stderr, "ERROR: Unable to write the page raster: %s\n", std::strerror(errno));
    close(fd);
    return 1;
  }
  close(fd);

  std::string options = leadingOptions;
  if (*job.options()) options += (options.empty() ? "" : " ") + std::string(job.options());
  std::string filter = ownDirectory() + "/tillprint";
  char* args[] = {job.argv[0], job.argv[1], job.argv[2], job.argv[3], job.argv[4],
                  const_cast<char*>(options.c_str()), nullptr};
  std::fflush(stderr);
  execv(filter.c_str(), args);
  std::fprintf(stderr, "ERROR: Unable to run the filter %s: %s\n", filter.c_str(), std::strerror(errno));
  return 1;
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
