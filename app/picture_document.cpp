#include "app/picture_document.h"

#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "app/driver_table.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/job_printing.h"
#include "app/page_checks.h"
#include "app/passthrough.h"
#include "app/raster_document.h"
#include "document/picture_reader.h"
#include "printer/printer_models.h"

namespace {

// An interlaced PNG comes whole before its first row is known; past this many
// pixels it is refused rather than held (a 5600 x 5600 photo fits).
constexpr unsigned long long kMaxWholePixels = 32ULL << 20;

// libjpeg's working memory for one picture (a progressive JPEG keeps all its
// coefficients); past it libjpeg stops with an error, having no backing store.
constexpr long kJpegMemory = 96L << 20;

// Reads a picture as 8-bit grey rows, white under any transparency.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // False, with message() saying why, for a file that is not a whole picture
  // of this kind or is past the size limits.
  virtual bool open(const char* path) = 0;
  virtual bool readRow(unsigned char* row) = 0;
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  const char* message() const { return message_; }

 protected:
  unsigned width_ = 0;
  unsigned height_ = 0;
  char message_[320] = "";
};

// libpng stops a read by longjmp: the functions that set the jump point hold
// nothing that needs destroying.
class PngReader : public PictureReader {
 public:
  ~PngReader() override {
    if (png_) png_destroy_read_struct(&png_, &info_, nullptr);
    if (file_) std::fclose(file_);
  }

  bool open(const char* path) override {
    file_ = std::fopen(path, "rb");
    if (!file_) return fail("Unable to open the PNG document.");
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    if (!png_) return fail("Unable to read the PNG document.");
    info_ = png_create_info_struct(png_);
    if (!info_) return fail("Unable to read the PNG document.");
    return start();
  }

  bool readRow(unsigned char* row) override {
    if (!whole_.empty()) {
      std::memcpy(row, whole_.data() + static_cast<size_t>(next_++) * width_, width_);
      return true;
    }
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_row(png_, row, nullptr);
    return true;
  }

 private:
  static void onError(png_structp png, png_const_charp text) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message_, sizeof reader->message_, "Unable to read the PNG document: %s.", text);
    png_longjmp(png, 1);
  }
  static void onWarning(png_structp, png_const_charp) {}

  bool fail(const char* text) {
    std::snprintf(message_, sizeof message_, "%s", text);
    return false;
  }

  bool start() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_init_io(png_, file_);
    png_set_chunk_malloc_max(png_, 8 << 20);
    png_read_info(png_, info_);
    // Refused before a row is read or a byte for one allocated.
    if (png_get_image_width(png_, info_) > kMaxPictureDots || png_get_image_height(png_, info_) > kMaxPictureDots) {
      std::snprintf(message_, sizeof message_, "The PNG document is too large: %ux%u pixels, at most %u either way.",
                    png_get_image_width(png_, info_), png_get_image_height(png_, info_), kMaxPictureDots);
      return false;
    }
    int color = png_get_color_type(png_, info_);
    png_set_expand(png_);
    png_set_strip_16(png_);
    if (color & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png_, 1, -1, -1);
    if ((color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS)) {
      png_color_16 white = {0, 255, 255, 255, 255};
      png_set_background(png_, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    width_ = png_get_image_width(png_, info_);
    height_ = png_get_image_height(png_, info_);
    if (png_get_rowbytes(png_, info_) != width_) return fail("Unable to read the PNG document as grey.");
    if (passes > 1) return readWhole();
    return true;
  }

  bool readWhole() {
    if (static_cast<unsigned long long>(width_) * height_ > kMaxWholePixels) {
      return fail("The interlaced PNG document is too large: save it without interlacing.");
    }
    try {
      whole_.resize(static_cast<size_t>(width_) * height_);
      rows_.resize(height_);
    } catch (const std::bad_alloc&) {
      return fail("The PNG document is too large.");
    }
    for (unsigned y = 0; y < height_; ++y) rows_[y] = whole_.data() + static_cast<size_t>(y) * width_;
    return readImage();
  }

  bool readImage() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows_.data());
    return true;
  }

  std::FILE* file_ = nullptr;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::vector<unsigned char> whole_;
  std::vector<png_bytep> rows_;
  unsigned next_ = 0;
};

class JpegReader : public PictureReader {
 public:
  // A null job (the fuzzer's) is never cancelled.
  explicit JpegReader(pappl_job_t* job) : job_(job) {}
  ~JpegReader() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
    if (file_) std::fclose(file_);
  }

  bool open(const char* path) override {
    file_ = std::fopen(path, "rb");
    if (!file_) {
      std::snprintf(message_, sizeof message_, "Unable to open the JPEG document.");
      return false;
    }
    cinfo_.err = jpeg_std_error(&error_.manager);
    error_.manager.error_exit = onError;
    error_.manager.output_message = onMessage;
    error_.reader = this;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    error_.progress.progress_monitor = onProgress;
    cinfo_.progress = &error_.progress;
    return start();
  }

  bool readRow(unsigned char* row) override {
    if (setjmp(error_.jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&cinfo_, rows, 1) == 1;
  }

 private:
  struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    JpegReader* reader;
    jpeg_progress_mgr progress;
  };

  // libjpeg calls this as it goes, within each scan too (a progressive
  // picture is read whole in jpeg_start_decompress): the scans are counted
  // here and a cancelled job stops the read mid-picture.
  static void onProgress(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    JpegReader* reader = error->reader;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
      std::snprintf(reader->message_, sizeof reader->message_,
                    "The JPEG document has more than %d scans, more than any photo has.", kMaxJpegScans);
      std::longjmp(error->jump, 1);
    }
    if (reader->job_ && papplJobIsCanceled(reader->job_)) {
      std::snprintf(reader->message_, sizeof reader->message_, "The job was cancelled.");
      std::longjmp(error->jump, 1);
    }
  }

  static void onError(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::snprintf(error->reader->message_, sizeof error->reader->message_, "Unable to read the JPEG document: %s.",
                  text);
    std::longjmp(error->jump, 1);
  }
  static void onMessage(j_common_ptr) {}

  bool start() {
    if (setjmp(error_.jump)) return false;
    cinfo_.mem->max_memory_to_use = kJpegMemory;
    jpeg_stdio_src(&cinfo_, file_);
    jpeg_read_header(&cinfo_, TRUE);
    if (cinfo_.image_width > kMaxPictureDots || cinfo_.image_height > kMaxPictureDots) {
      std::snprintf(message_, sizeof message_, "The JPEG document is too large: %ux%u pixels, at most %u either way.",
                    cinfo_.image_width, cinfo_.image_height, kMaxPictureDots);
      return false;
    }
    // Grey straight from the decoder; the density the file states is not used.
    cinfo_.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo_);
    if (cinfo_.output_components != 1) {
      std::snprintf(message_, sizeof message_, "Unable to read the JPEG document as grey.");
      return false;
    }
    width_ = cinfo_.output_width;
    height_ = cinfo_.output_height;
    return true;
  }

  pappl_job_t* job_;
  std::FILE* file_ = nullptr;
  jpeg_decompress_struct cinfo_ = {};
  ErrorManager error_ = {};
  bool created_ = false;
};

// The printable width in dots: the model's head across its printable width
// (576 dots over 72 mm at 203 dpi, where PAPPL's arithmetic makes 575 of
// them; 512 over 72 mm at 180 dpi), and in proportion on a narrower size.
unsigned printableDots(pappl_job_t* job, const pappl_pr_options_t* options) {
  const PrinterModel* model = findPrinterModel(papplPrinterGetDriverName(papplJobGetPrinter(job)));
  const long width = options->media.size_width;  // hundredths of a millimetre
  unsigned dots = 0;
  if (model && width > 0) {
    const long printable = std::lround(model->printableMm * 100);
    // A size within a millimetre of the roll's is the roll.
    dots = width >= printable - 100 ? static_cast<unsigned>(model->dots)
                                    : static_cast<unsigned>(width * model->dots / printable);
  } else if (width > 0) {
    dots = static_cast<unsigned>(width * 8 / 100);
  }
  return dots ? dots : options->header.cupsWidth;
}

// The decoded picture as the one page of the job: its pixels are the page's dots.
class PicturePage : public DocumentPages {
 public:
  PicturePage(const unsigned char* pixels, PictureSize size, unsigned dpi)
      : pixels_(pixels), size_(size), dpi_(dpi) {}

  bool nextPage(cups_page_header2_t* header) override {
    if (given_) return false;
    given_ = true;
    std::memset(header, 0, sizeof *header);
    header->HWResolution[0] = header->HWResolution[1] = dpi_;
    header->cupsWidth = size_.width;
    header->cupsHeight = size_.height;
    header->cupsBitsPerColor = 8;
    header->cupsBitsPerPixel = 8;
    header->cupsBytesPerLine = size_.width;
    header->cupsColorSpace = CUPS_CSPACE_SW;
    header->NumCopies = 1;
    return true;
  }

  bool readRow(unsigned char* row, unsigned keep) override {
    if (next_ >= size_.height) return false;
    if (keep > 0) {
      std::memcpy(row, pixels_ + static_cast<size_t>(next_) * size_.width, keep < size_.width ? keep : size_.width);
    }
    ++next_;
    return true;
  }

 private:
  const unsigned char* pixels_;
  PictureSize size_;
  unsigned dpi_;
  unsigned next_ = 0;
  bool given_ = false;
};

bool printPicture(pappl_job_t* job, pappl_device_t* device, PictureReader& reader, const char* kind) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) prints nothing;
  // its file may already be gone.
  JobGateScope gate(job);
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  if (!reader.open(papplJobGetFilename(job))) {
    // A job cancelled while its picture was read ends as cancelled, not refused.
    if (papplJobIsCanceled(job)) return true;
    return refuseDocument(job, reader.message());
  }
  if (reader.width() == 0 || reader.height() == 0 || reader.width() > kMaxPictureDots ||
      reader.height() > kMaxPictureDots) {
    char message[160];
    std::snprintf(message, sizeof message, "The %s document is too large: %ux%u pixels, at most %u either way.", kind,
                  reader.width(), reader.height(), kMaxPictureDots);
    return refuseDocument(job, message);
  }
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (!options) return false;
  PictureSize from = {reader.width(), reader.height()};
  PictureSize to = printedSize(from.width, from.height, printableDots(job, options));
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s document of %ux%u pixels, printed as %ux%u dots.", kind, from.width,
              from.height, to.width, to.height);
  papplJobSetImpressions(job, 1);

  // The whole printed page is read before the first byte goes out, so a
  // picture cut short or corrupt sends nothing. At most the printable width
  // by 16384 rows: about 10 MB.
  std::vector<unsigned char> page;
  try {
    page.assign(static_cast<size_t>(to.width) * to.height, 255);
  } catch (const std::bad_alloc&) {
    papplJobDeletePrintOptions(options);
    return refuseDocument(job, "Unable to allocate memory for the picture.");
  }
  {
    std::vector<unsigned char> row(from.width);
    PictureShrinker shrinker(from, to);
    unsigned y = 0;
    for (unsigned source = 0; source < from.height; ++source) {
      if (papplJobIsCanceled(job)) break;
      if (!reader.readRow(row.data())) {
        papplJobDeletePrintOptions(options);
        return refuseDocument(job, reader.message());
      }
      if (y < to.height && shrinker.addRow(row.data(), page.data() + static_cast<size_t>(y) * to.width)) ++y;
    }
  }
  // One pixel is one dot at whatever resolution the head prints.
  PicturePage pages(page.data(), to, static_cast<unsigned>(options->printer_resolution[0]));
  bool printed = printPages(job, device, options, pages);
  papplJobDeletePrintOptions(options);
  return printed;
}

bool printPng(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  PngReader reader;
  return printPicture(job, device, reader, "PNG");
}

bool printJpeg(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  JpegReader reader(job);
  return printPicture(job, device, reader, "JPEG");
}

}  // namespace

void registerPictureDocuments(pappl_system_t* system) {
  static std::once_flag once;
  std::call_once(once, [system] {
    papplSystemAddMIMEFilter(system, "image/png", kRawFormat, printPng, nullptr);
    papplSystemAddMIMEFilter(system, "image/jpeg", kRawFormat, printJpeg, nullptr);
    papplSystemAddMIMEFilter(system, "image/pwg-raster", kRawFormat, printRasterDocument, nullptr);
    papplSystemAddMIMEFilter(system, "image/urf", kRawFormat, printRasterDocument, nullptr);
  });
}

bool readPictureFile(const char* path, bool jpeg, unsigned printable, std::string* message) {
  PngReader png;
  JpegReader jpg(nullptr);
  PictureReader& reader = jpeg ? static_cast<PictureReader&>(jpg) : png;
  if (!reader.open(path)) {
    *message = reader.message();
    return false;
  }
  if (reader.width() == 0 || reader.height() == 0 || reader.width() > kMaxPictureDots ||
      reader.height() > kMaxPictureDots) {
    *message = "The picture is too large.";
    return false;
  }
  PictureSize from = {reader.width(), reader.height()};
  PictureSize to = printedSize(from.width, from.height, printable);
  std::vector<unsigned char> row(from.width), out(to.width);
  PictureShrinker shrinker(from, to);
  for (unsigned source = 0; source < from.height; ++source) {
    if (!reader.readRow(row.data())) {
      *message = reader.message();
      return false;
    }
    shrinker.addRow(row.data(), out.data());
  }
  return true;
}
