/*
 * Writes a paper picture as a palette PNG and reads PNGs back as RGB. The pixels are already
 * indices into kInkColours, so writing converts no colours. A picture with a dpi goes through
 * libpng's full writer, whose errors arrive by a jump; one without goes through the simplified
 * calls, which report by return value. paperRows finds dots by their colour right of the margin,
 * so it relies on the palette and margin width the picture was made with.
 */
#include "preview/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace preview {

// x and y must be below width and height. In an image 10 pixels wide, (2, 1) starts at byte (1 *
// 10 + 2) * 3 = 36.
Rgb RgbImage::at(unsigned x, unsigned y) const {
  const std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
  return {p[0], p[1], p[2]};
}

namespace {

// libpng's error handler may not return: it jumps back to writeWithResolution
// with the message kept here.
struct WriteErrors {
  char message[256] = "";
};

// The message is copied, cut to 255 characters if longer, before the jump abandons libpng's call.
extern "C" void onPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<WriteErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  png_longjmp(png, 1);
}

// Given so that libpng does not print warnings to standard error, as its default handler would.
extern "C" void onPngWarning(png_structp, png_const_charp) {}

// The same palette picture through libpng's full writer, which alone can add
// the resolution. No C++ object lives between setjmp and the jump.
bool writeWithResolution(const char* path, const PaperPicture& picture, WriteErrors* errors) {
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::snprintf(errors->message, sizeof errors->message, "%s", std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // info is null here whichever of the two calls failed, so only png is handed over.
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    std::snprintf(errors->message, sizeof errors->message, "out of memory");
    return false;
  }
  static_assert(kInkColours.size() <= 16, "four bits a pixel hold every ink");
  png_color palette[kInkColours.size()];
  for (std::size_t i = 0; i < kInkColours.size(); ++i) {
    palette[i] = {kInkColours[i].red, kInkColours[i].green, kInkColours[i].blue};
  }
  // 1 inch is 0.0254 m.
  auto perMetre = static_cast<png_uint_32>(picture.dpi / 0.0254 + 0.5);
  // Must precede the libpng calls below: an error in one of them returns here with a nonzero
  // value, the message already in errors. file, png and info are set before this point and not
  // changed until writing is done, so they can still be released after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // Four bits a pixel, as the simplified writer chooses for so few colours;
  // the rows are handed over one pixel a byte and packed by libpng.
  png_set_IHDR(png, info, picture.width, picture.height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, static_cast<int>(kInkColours.size()));
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // At 203 dpi, 203 / 0.0254 + 0.5 is about 7992.6, which the cast cuts to 7992 dots a metre.
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Without this libpng would take each byte of a row as two pixels.
  png_set_packing(png);
  for (unsigned y = 0; y < picture.height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(&picture.pixels[std::size_t{y} * picture.width]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last buffered bytes may be written only now, so a failed close means a failed file.
  if (std::fclose(file) != 0) {
    std::snprintf(errors->message, sizeof errors->message, "%s", std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

bool writePng(const std::string& path, const PaperPicture& picture, std::string* error) {
  if (picture.dpi) {
    WriteErrors errors;
    if (writeWithResolution(path.c_str(), picture, &errors)) return true;
    *error = errors.message;
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kInkColours.size();
  static_assert(sizeof(Rgb) == 3, "the colour map is read as packed RGB triples");
  static_assert(sizeof(Ink) == 1, "the pixels are read as colour-map indices");
  // A row stride of 0 tells libpng that the rows follow one another without padding.
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, kInkColours.data())) {
    *error = image.message;
    return false;
  }
  return true;
}

bool readPng(const std::string& path, RgbImage* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = image.message;
    return false;
  }
  // Replaces the file's own format, so that libpng converts to RGB; PNG_IMAGE_SIZE depends on it
  // and must come after.
  image.format = PNG_FORMAT_RGB;
  out->width = image.width;
  out->height = image.height;
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

std::vector<std::string> paperRows(const RgbImage& image) {
  std::vector<std::string> rows;
  for (unsigned y = 0; y < image.height; ++y) {
    std::string row;
    // An image no wider than the margin gives empty strings, still one a row.
    for (unsigned x = kMarginWidth; x < image.width; ++x) {
      row += image.at(x, y) == inkColour(Ink::Dot) ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace preview
