#include "document/picture_reader.h"

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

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

bool readPng(const unsigned char* data, std::size_t size, GreyPicture* picture, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    *error = std::string("The PNG picture cannot be read: ") + image.message + ".";
    return false;
  }
  if (tooLarge(image.width, image.height, error)) {
    png_image_free(&image);
    return false;
  }
  // Grey, since the printer has no colour; transparency lies on white paper.
  image.format = PNG_FORMAT_GRAY;
  try {
    picture->pixels.assign(PNG_IMAGE_SIZE(image), 0xFF);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    *error = "No memory for the picture (" + sizeText(image.width, image.height) + ").";
    return false;
  }
  png_color white = {255, 255, 255};
  if (!png_image_finish_read(&image, &white, picture->pixels.data(), 0, nullptr)) {
    *error = std::string("The PNG picture cannot be read: ") + image.message + ".";
    picture->pixels.clear();
    return false;
  }
  picture->width = image.width;
  picture->height = image.height;
  return true;
}

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the reader. Its warnings about corrupt or missing data are
// taken as errors too, so a damaged photo is refused, not printed half grey.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
  jpeg_progress_mgr progress;
  const std::function<bool()>* canceled;
  bool stoppedByCancel;
};

void jpegFail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->back, 1);
}

void jpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) jpegFail(cinfo);  // a warning: the data is damaged
}

// libjpeg calls this as it goes, within each scan too: a progressive
// picture's scans are counted here, and a cancel is seen mid-picture.
void jpegProgress(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > kMaxJpegScans) {
    std::snprintf(errors->message, sizeof errors->message, "it has more than %d scans, more than any photo has",
                  kMaxJpegScans);
    std::longjmp(errors->back, 1);
  }
  if (*errors->canceled && (*errors->canceled)()) {
    errors->stoppedByCancel = true;
    std::longjmp(errors->back, 1);
  }
}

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

// Kept free of objects with destructors between the setjmp and the jumps.
bool decodeJpeg(const unsigned char* data, std::size_t size, GreyPicture* picture, std::string* error,
                jpeg_decompress_struct* cinfo, JpegErrors* errors, JSAMPROW* rowPointer, int* orientation) {
  cinfo->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = jpegFail;
  errors->manager.emit_message = jpegMessage;
  errors->message[0] = '\0';
  errors->stoppedByCancel = false;
  if (setjmp(errors->back)) {
    jpeg_destroy_decompress(cinfo);
    *error = errors->stoppedByCancel ? kReadCanceled : std::string("The JPEG picture cannot be read: ") + errors->message + ".";
    return false;
  }
  jpeg_create_decompress(cinfo);
  errors->progress.progress_monitor = jpegProgress;
  cinfo->progress = &errors->progress;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  if (tooLarge(cinfo->image_width, cinfo->image_height, error)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  *orientation = exifOrientation(cinfo);
  // libjpeg makes grey of grey, YCbCr and RGB pictures; CMYK ones it refuses.
  cinfo->out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(cinfo);
  picture->width = cinfo->output_width;
  picture->height = cinfo->output_height;
  while (cinfo->output_scanline < cinfo->output_height) {
    *rowPointer = picture->row(cinfo->output_scanline);
    jpeg_read_scanlines(cinfo, rowPointer, 1);
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

bool readJpeg(const unsigned char* data, std::size_t size, GreyPicture* picture, std::string* error,
              const std::function<bool()>& canceled) {
  // The header first, to size the pixels before decoding into them.
  unsigned width = 0, height = 0;
  {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    errors.message[0] = '\0';
    if (setjmp(errors.back)) {
      jpeg_destroy_decompress(&cinfo);
      *error = std::string("The JPEG picture cannot be read: ") + errors.message + ".";
      return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    width = cinfo.image_width;
    height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
  }
  if (tooLarge(width, height, error)) return false;
  try {
    picture->pixels.assign(static_cast<std::size_t>(width) * height, 0xFF);
  } catch (const std::bad_alloc&) {
    *error = "No memory for the picture (" + sizeText(width, height) + ").";
    return false;
  }
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  errors.canceled = &canceled;
  JSAMPROW rowPointer = nullptr;
  int orientation = 1;
  picture->width = width;
  if (!decodeJpeg(data, size, picture, error, &cinfo, &errors, &rowPointer, &orientation)) {
    picture->pixels.clear();
    picture->width = picture->height = 0;
    return false;
  }
  orientPicture(picture, orientation);
  return true;
}

// For one axis of a shrink from `from` to `to` pixels: the source pixels each
// output pixel covers and the share each has in it.
struct Span {
  unsigned first;
  std::vector<double> weights;
};

std::vector<Span> spans(unsigned from, unsigned to) {
  std::vector<Span> result(to);
  const double scale = static_cast<double>(from) / to;
  for (unsigned i = 0; i < to; ++i) {
    double start = i * scale, end = (i + 1) * scale;
    unsigned first = static_cast<unsigned>(start);
    unsigned last = static_cast<unsigned>(end);
    if (last >= from) last = from - 1;
    result[i].first = first;
    for (unsigned s = first; s <= last; ++s) {
      double lo = s > start ? s : start, hi = s + 1 < end ? s + 1 : end;
      result[i].weights.push_back(hi > lo ? (hi - lo) / scale : 0.0);
    }
  }
  return result;
}

}  // namespace

PictureFormat pictureFormatOf(const unsigned char* data, std::size_t size) {
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
    return PictureFormat::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
  return PictureFormat::Unknown;
}

const char* const kReadCanceled = "The job was cancelled.";

bool readPicture(const unsigned char* data, std::size_t size, GreyPicture* picture, std::string* error,
                 const std::function<bool()>& canceled) {
  *picture = GreyPicture();
  switch (pictureFormatOf(data, size)) {
    case PictureFormat::Png: return readPng(data, size, picture, error);
    case PictureFormat::Jpeg: return readJpeg(data, size, picture, error, canceled);
    case PictureFormat::Unknown: break;
  }
  *error = size == 0 ? "The picture file is empty." : "The file is not a PNG or JPEG picture.";
  return false;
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

void fittedSize(unsigned width, unsigned height, unsigned maxWidth, unsigned* outWidth, unsigned* outHeight) {
  if (width <= maxWidth || width == 0) {
    *outWidth = width;
    *outHeight = height;
    return;
  }
  *outWidth = maxWidth;
  unsigned long long h = (static_cast<unsigned long long>(height) * maxWidth * 2 + width) / (2ULL * width);
  *outHeight = h == 0 ? 1 : static_cast<unsigned>(h);
}

GreyPicture shrinkPicture(const GreyPicture& picture, unsigned width, unsigned height) {
  if (width >= picture.width && height >= picture.height) return picture;
  GreyPicture result;
  result.width = width;
  result.height = height;
  result.pixels.resize(static_cast<std::size_t>(width) * height);
  const std::vector<Span> across = spans(picture.width, width);
  const std::vector<Span> down = spans(picture.height, height);
  // Rows first, into a buffer of the output's width, then columns.
  std::vector<float> narrow(static_cast<std::size_t>(picture.height) * width);
  for (unsigned y = 0; y < picture.height; ++y) {
    const unsigned char* in = picture.row(y);
    float* out = narrow.data() + static_cast<std::size_t>(y) * width;
    for (unsigned x = 0; x < width; ++x) {
      double sum = 0;
      const Span& span = across[x];
      for (std::size_t k = 0; k < span.weights.size(); ++k) sum += span.weights[k] * in[span.first + k];
      out[x] = static_cast<float>(sum);
    }
  }
  std::vector<double> sums(width);
  for (unsigned y = 0; y < height; ++y) {
    const Span& span = down[y];
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::size_t k = 0; k < span.weights.size(); ++k) {
      const float* in = narrow.data() + static_cast<std::size_t>(span.first + k) * width;
      for (unsigned x = 0; x < width; ++x) sums[x] += span.weights[k] * in[x];
    }
    unsigned char* out = result.row(y);
    for (unsigned x = 0; x < width; ++x) {
      double v = sums[x] + 0.5;
      out[x] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return result;
}
