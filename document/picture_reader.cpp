#include "document/picture_reader.h"

// After <cstdio>: jpeglib.h uses size_t and FILE without including their headers.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng's bound on the memory one chunk may take (its own default): no
// picture's text or colour profile needs more.
constexpr png_alloc_size_t kPngChunkMemory = 8u << 20;

std::string sizeText(unsigned long long width, unsigned long long height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

bool tooLarge(unsigned long long width, unsigned long long height, std::string* error) {
  if (width == 0 || height == 0) {
    *error = "The picture has no pixels (" + sizeText(width, height) + ").";
    return true;
  }
  if (width * height > kMaxPicturePixels) {
    *error = "The picture is too large to print: " + sizeText(width, height) + ", at most " +
             std::to_string(kMaxPicturePixels) + " pixels.";
    return true;
  }
  return false;
}

}  // namespace

// One format's decoder. libpng and libjpeg stop a read by longjmp: the
// functions that set the jump point hold nothing that needs destroying, and
// the reasons are kept in a plain buffer until they are back.
class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Reads the header and sets up grey output; false with message().
  virtual bool open(const unsigned char* data, std::size_t size) = 0;
  virtual bool readRow(unsigned char* row) = 0;
  // Every row into `stored` (width x height, as stored): what an interlaced
  // PNG needs, its passes being laid over each other.
  virtual bool readAll(GreyPicture* stored) {
    for (unsigned y = 0; y < height; ++y) {
      if (!readRow(stored->row(y))) return false;
    }
    return true;
  }
  // The size as stored, and how it is to be shown (EXIF orientation 1 to 8).
  unsigned width = 0;
  unsigned height = 0;
  int orientation = 1;
  bool interlaced = false;
  bool canceled = false;
  const char* message() const { return message_; }

 protected:
  char message_[JMSG_LENGTH_MAX + 64] = "";
};

namespace {

// sRGB grey of 0..255 as linear light, and linear light in 1/65535 as sRGB.
struct SrgbTables {
  double linear[256];
  unsigned char encoded[65536];
  SrgbTables() {
    for (int i = 0; i < 256; ++i) {
      double c = i / 255.0;
      linear[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    for (int i = 0; i < 65536; ++i) {
      double v = i / 65535.0;
      double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      encoded[i] = static_cast<unsigned char>(c * 255 + 0.5);
    }
  }
};

// Grey and alpha pairs laid on white paper in linear light, as the light
// of the paper and the ink mix.
void composeOnWhite(const unsigned char* greyAlpha, unsigned char* out, unsigned width) {
  static const SrgbTables tables;
  for (unsigned x = 0; x < width; ++x) {
    const unsigned grey = greyAlpha[2 * x], alpha = greyAlpha[2 * x + 1];
    if (alpha == 255) {
      out[x] = static_cast<unsigned char>(grey);
    } else if (alpha == 0) {
      out[x] = 255;
    } else {
      double light = (tables.linear[grey] * alpha + (255 - alpha)) / 255;
      out[x] = tables.encoded[static_cast<unsigned>(light * 65535 + 0.5)];
    }
  }
}

class PngDecoder : public PictureDecoder {
 public:
  ~PngDecoder() override {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }

  bool open(const unsigned char* data, std::size_t size) override {
    data_ = data;
    size_ = size;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    if (!png_) return fail("no memory for the decoder");
    info_ = png_create_info_struct(png_);
    if (!info_) return fail("no memory for the decoder");
    return readHeader() && setUpGrey();
  }

  bool readRow(unsigned char* row) override {
    if (!readPngRow(composeHere_ ? withAlpha_.data() : row)) return false;
    if (composeHere_) composeOnWhite(withAlpha_.data(), row, width);
    return true;
  }

  bool readAll(GreyPicture* stored) override {
    if (!interlaced) return PictureDecoder::readAll(stored);
    std::vector<png_bytep> rows;
    try {
      rows.resize(height);
    } catch (const std::bad_alloc&) {
      return fail("no memory for the rows");
    }
    std::vector<unsigned char> greyAlpha;
    try {
      if (composeHere_) greyAlpha.resize(2 * static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
      return fail("no memory for the rows");
    }
    for (unsigned y = 0; y < height; ++y)
      rows[y] = composeHere_ ? greyAlpha.data() + 2 * static_cast<std::size_t>(width) * y : stored->row(y);
    if (!readImage(rows.data())) return false;
    for (unsigned y = 0; composeHere_ && y < height; ++y) composeOnWhite(rows[y], stored->row(y), width);
    return true;
  }

 private:
  bool readPngRow(unsigned char* row) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_row(png_, row, nullptr);
    // The end is read too, so a file cut short after its last row fails.
    if (++rowsRead_ == height) png_read_end(png_, nullptr);
    return true;
  }

  bool readImage(png_bytepp rows) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows);
    png_read_end(png_, nullptr);
    return true;
  }

  static void onError(png_structp png, png_const_charp text) {
    auto* decoder = static_cast<PngDecoder*>(png_get_error_ptr(png));
    std::snprintf(decoder->message_, sizeof decoder->message_, "%s", text);
    png_longjmp(png, 1);
  }
  static void onWarning(png_structp, png_const_charp) {}

  static void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* decoder = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (length > decoder->size_ - decoder->at_) png_error(png, "read beyond end of data");
    std::memcpy(out, decoder->data_ + decoder->at_, length);
    decoder->at_ += length;
  }

  bool fail(const char* text) {
    std::snprintf(message_, sizeof message_, "%s", text);
    return false;
  }

  bool readHeader() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, this, readData);
    png_set_chunk_malloc_max(png_, kPngChunkMemory);
    png_read_info(png_, info_);
    width = png_get_image_width(png_, info_);
    height = png_get_image_height(png_, info_);
    return true;
  }

  // The transforms that make grey of any PNG: 8-bit sRGB grey, luminance in
  // linear light, 16-bit samples taken as linear unless the file says
  // otherwise, and transparency laid on white paper with the gamma of the
  // screen; the way libpng's own simplified reader makes grey of a picture.
  bool setUpGrey() {
    if (setjmp(png_jmpbuf(png_))) return false;
    const int color = png_get_color_type(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);
    png_set_expand(png_);
    if (color & PNG_COLOR_MASK_COLOR)
      png_set_rgb_to_gray_fixed(png_, PNG_ERROR_ACTION_NONE, PNG_RGB_TO_GRAY_DEFAULT, PNG_RGB_TO_GRAY_DEFAULT);
    png_set_alpha_mode_fixed(png_, PNG_ALPHA_PNG, depth == 16 ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (depth == 16) png_set_scale_16(png_);
    if ((color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS)) {
      // libpng lays no colour picture on a background while it makes grey
      // of it in linear light: that one keeps its alpha and is laid here.
      composeHere_ = (color & PNG_COLOR_MASK_COLOR) != 0;
      if (!composeHere_) {
        png_color_16 white = {0, 255, 255, 255, 255};
        png_set_background_fixed(png_, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 0);
      }
    }
    png_set_alpha_mode_fixed(png_, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    interlaced = png_set_interlace_handling(png_) > 1;
    png_read_update_info(png_, info_);
    if (png_get_rowbytes(png_, info_) != (composeHere_ ? 2ULL : 1ULL) * width) return fail("it cannot be made grey");
    if (composeHere_) withAlpha_.resize(2 * static_cast<std::size_t>(width));
    return true;
  }

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
  unsigned rowsRead_ = 0;
  bool composeHere_ = false;
  std::vector<unsigned char> withAlpha_;  // a row of grey and alpha, when composeHere_
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The orientation tag of the first EXIF block among the saved APP1 markers;
// 1 (as stored) when there is none. libexif reads the block.
int exifOrientation(jpeg_decompress_struct* cinfo) {
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 || std::memcmp(marker->data, "Exif\0\0", 6) != 0)
      continue;
    ExifData* exif = exif_data_new_from_data(marker->data, marker->data_length);
    if (!exif) return 1;
    int orientation = 1;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION)) {
      if (entry->format == EXIF_FORMAT_SHORT && entry->components == 1 && entry->size >= 2)
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    return orientation;
  }
  return 1;
}

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the decoder. Its warnings about corrupt or missing data are
// taken as errors too, so a damaged photo is refused, not printed half grey.
class JpegDecoder : public PictureDecoder {
 public:
  explicit JpegDecoder(const std::function<bool()>& cancelQuestion) : canceled_(cancelQuestion) {}
  ~JpegDecoder() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }

  bool open(const unsigned char* data, std::size_t size) override {
    cinfo_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = onError;
    errors_.manager.emit_message = onMessage;
    errors_.decoder = this;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    errors_.progress.progress_monitor = onProgress;
    cinfo_.progress = &errors_.progress;
    return start(data, size);
  }

  bool readRow(unsigned char* row) override {
    if (setjmp(errors_.back)) return false;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) return false;
    if (cinfo_.output_scanline == cinfo_.output_height) jpeg_finish_decompress(&cinfo_);
    return true;
  }

 private:
  struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    JpegDecoder* decoder;
    jpeg_progress_mgr progress;
  };

  static void onError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->decoder->message_);
    std::longjmp(errors->back, 1);
  }

  static void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) onError(cinfo);  // a warning: the data is damaged
  }

  // libjpeg calls this as it goes, within each scan too (a progressive
  // picture is read whole in jpeg_start_decompress): the scans are counted
  // here and a cancel is seen mid-picture.
  static void onProgress(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    JpegDecoder* decoder = errors->decoder;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
      std::snprintf(decoder->message_, sizeof decoder->message_, "it has more than %d scans, more than any photo has",
                    kMaxJpegScans);
      std::longjmp(errors->back, 1);
    }
    if (decoder->canceled_ && decoder->canceled_()) {
      decoder->canceled = true;
      std::longjmp(errors->back, 1);
    }
  }

  bool start(const unsigned char* data, std::size_t size) {
    if (setjmp(errors_.back)) return false;
    cinfo_.mem->max_memory_to_use = kJpegMemory;
    jpeg_mem_src(&cinfo_, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo_, TRUE);
    width = cinfo_.image_width;
    height = cinfo_.image_height;
    orientation = exifOrientation(&cinfo_);
    return true;
  }

 public:
  // Starts the decoding proper, once the size has passed; a progressive
  // picture is decoded whole here.
  bool startRows() {
    if (setjmp(errors_.back)) return false;
    // libjpeg makes grey of grey, YCbCr and RGB pictures; CMYK ones it refuses.
    cinfo_.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo_);
    if (cinfo_.output_components != 1 || cinfo_.output_width != width || cinfo_.output_height != height) {
      std::snprintf(message_, sizeof message_, "it cannot be made grey");
      return false;
    }
    return true;
  }

 private:
  const std::function<bool()>& canceled_;
  jpeg_decompress_struct cinfo_ = {};
  Errors errors_ = {};
  bool created_ = false;
};

}  // namespace

PictureFormat pictureFormatOf(const unsigned char* data, std::size_t size) {
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
    return PictureFormat::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
  return PictureFormat::Unknown;
}

const char* const kReadCanceled = "The job was cancelled.";

PictureReader::PictureReader(std::function<bool()> canceled) : canceled_(std::move(canceled)) {}

PictureReader::~PictureReader() = default;

bool PictureReader::open(const unsigned char* data, std::size_t size) {
  const PictureFormat format = pictureFormatOf(data, size);
  if (format == PictureFormat::Unknown) {
    error_ = size == 0 ? "The picture file is empty." : "The file is not a PNG or JPEG picture.";
    return false;
  }
  failed_ = format == PictureFormat::Png ? "The PNG picture cannot be read: " : "The JPEG picture cannot be read: ";
  JpegDecoder* jpeg = nullptr;
  try {
    if (format == PictureFormat::Png) {
      decoder_.reset(new PngDecoder);
    } else {
      jpeg = new JpegDecoder(canceled_);
      decoder_.reset(jpeg);
    }
  } catch (const std::bad_alloc&) {
    error_ = "No memory for the picture decoder.";
    return false;
  }
  if (!decoder_->open(data, size)) {
    error_ = failed_ + decoder_->message() + ".";
    decoder_.reset();
    return false;
  }
  if (tooLarge(decoder_->width, decoder_->height, &error_)) {
    decoder_.reset();
    return false;
  }
  if (decoder_->interlaced &&
      static_cast<unsigned long long>(decoder_->width) * decoder_->height > kMaxInterlacedPixels) {
    error_ = "The interlaced PNG picture is too large to print: " + sizeText(decoder_->width, decoder_->height) +
             ", at most " + std::to_string(kMaxInterlacedPixels) + " pixels; save it without interlacing.";
    decoder_.reset();
    return false;
  }
  if (jpeg && !jpeg->startRows()) {
    error_ = decoder_->canceled ? kReadCanceled : failed_ + decoder_->message() + ".";
    decoder_.reset();
    return false;
  }
  const int orientation = decoder_->orientation;
  const bool sideways = orientation >= 5 && orientation <= 8;
  width_ = sideways ? decoder_->height : decoder_->width;
  height_ = sideways ? decoder_->width : decoder_->height;
  mirrored_ = orientation == 2;
  if (decoder_->interlaced || (orientation >= 3 && orientation <= 8)) return holdWhole();
  return true;
}

bool PictureReader::holdWhole() {
  GreyPicture stored;
  stored.width = decoder_->width;
  stored.height = decoder_->height;
  try {
    stored.pixels.assign(static_cast<std::size_t>(stored.width) * stored.height, 0xFF);
  } catch (const std::bad_alloc&) {
    error_ = "No memory for the picture (" + sizeText(stored.width, stored.height) + ").";
    return false;
  }
  if (!decoder_->readAll(&stored)) return decodeFailed();
  orientPicture(&stored, decoder_->orientation);
  held_ = std::move(stored);
  return true;
}

bool PictureReader::decodeFailed() {
  error_ = decoder_->canceled ? std::string(kReadCanceled) : failed_ + decoder_->message() + ".";
  decoder_.reset();
  held_ = GreyPicture();
  return false;
}

bool PictureReader::readRow(unsigned char* row) {
  if (!decoder_ || nextRow_ >= height_) {
    if (error_.empty()) error_ = "The picture has no further rows.";
    return false;
  }
  if (!held_.pixels.empty()) {
    std::memcpy(row, held_.row(nextRow_++), held_.width);
    return true;
  }
  if (canceled_ && canceled_()) {
    decoder_->canceled = true;
    return decodeFailed();
  }
  if (!decoder_->readRow(row)) return decodeFailed();
  ++nextRow_;
  if (mirrored_) {
    for (unsigned a = 0, b = width_ - 1; a < b; ++a, --b) std::swap(row[a], row[b]);
  }
  return true;
}

bool readPicture(const unsigned char* data, std::size_t size, GreyPicture* picture, std::string* error,
                 const std::function<bool()>& canceled) {
  *picture = GreyPicture();
  PictureReader reader(canceled);
  if (!reader.open(data, size)) {
    *error = reader.error();
    return false;
  }
  try {
    picture->pixels.assign(static_cast<std::size_t>(reader.width()) * reader.height(), 0xFF);
  } catch (const std::bad_alloc&) {
    *error = "No memory for the picture (" + sizeText(reader.width(), reader.height()) + ").";
    return false;
  }
  picture->width = reader.width();
  picture->height = reader.height();
  for (unsigned y = 0; y < picture->height; ++y) {
    if (!reader.readRow(picture->row(y))) {
      *error = reader.error();
      *picture = GreyPicture();
      return false;
    }
  }
  return true;
}

void orientPicture(GreyPicture* picture, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const unsigned w = picture->width, h = picture->height;
  // 5 to 8 swap the sides; each maps a pixel (x, y) of the result to one of the stored picture.
  const bool swap = orientation >= 5;
  GreyPicture turned;
  turned.width = swap ? h : w;
  turned.height = swap ? w : h;
  turned.pixels.resize(picture->pixels.size());
  for (unsigned y = 0; y < turned.height; ++y) {
    unsigned char* out = turned.row(y);
    for (unsigned x = 0; x < turned.width; ++x) {
      unsigned sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                  // mirrored
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // upside down
        case 4: sy = h - 1 - y; break;                  // mirrored upside down
        case 5: sx = y; sy = x; break;                  // mirrored, on its side
        case 6: sx = y; sy = h - 1 - x; break;          // turned a quarter left: turn right
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // mirrored, on its other side
        case 8: sx = w - 1 - y; sy = x; break;          // turned a quarter right: turn left
      }
      out[x] = picture->row(sy)[sx];
    }
  }
  *picture = std::move(turned);
}
