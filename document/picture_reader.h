// Reads a PNG or JPEG picture as 8-bit grey rows, top to bottom, upright as
// its EXIF orientation says: the one reader of the picture filter and the
// printer application, so both refuse, turn and print a picture alike.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "document/grey_picture.h"

// Pictures of more pixels than this are refused before they are decoded.
constexpr unsigned long long kMaxPicturePixels = 1ULL << 26;

// Scans a progressive JPEG may have. Each scan costs a pass over all of the
// picture's blocks, and a few bytes make one: 20000 of them took 140 s.
// libjpeg's own progressive script writes 10 (6 for grey), and the encoders
// that search for a better script stay within a few dozen, so no real photo
// comes near 100.
constexpr int kMaxJpegScans = 100;

// libjpeg's working memory for one picture: a progressive JPEG keeps all its
// coefficients, 2 bytes each, and the largest picture taken in colour at the
// usual 4:2:0 needs 192 MiB of them. Past this libjpeg stops with an error,
// having no backing store.
constexpr long kJpegMemory = 256L << 20;

// An interlaced PNG comes whole before its first row is known; past this many
// pixels it is refused rather than held (a 5600 x 5600 photo fits).
constexpr unsigned long long kMaxInterlacedPixels = 32ULL << 20;

enum class PictureFormat { Png, Jpeg, Unknown };

// What the first bytes say the data is.
PictureFormat pictureFormatOf(const unsigned char* data, std::size_t size);

// The error a read gives when its `canceled` question stopped it.
extern const char* const kReadCanceled;

class PictureDecoder;

// Grey rows of one picture, transparency laid on white paper. The rows come
// straight from the decoder, except where the whole picture must be known
// first: an interlaced PNG, and a JPEG whose EXIF orientation turns it upside
// down or on its side (held, at most kMaxPicturePixels bytes).
class PictureReader {
 public:
  // `canceled`, when given, is asked as the decoder goes (within a JPEG's
  // scans too): once it says yes the read stops with kReadCanceled.
  explicit PictureReader(std::function<bool()> canceled = {});
  ~PictureReader();
  PictureReader(const PictureReader&) = delete;
  PictureReader& operator=(const PictureReader&) = delete;

  // Reads the picture's header from `data` (which must outlive the reader)
  // and checks its size. False, with error() saying why in one sentence, for
  // data that is no PNG or JPEG, or a picture past the limits.
  bool open(const unsigned char* data, std::size_t size);
  // The picture's size as it shows, upright.
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  // The next row (width() bytes). False, with error() saying why, when the
  // picture is truncated or corrupt: no partial picture is taken for whole.
  bool readRow(unsigned char* row);
  const std::string& error() const { return error_; }

 private:
  bool holdWhole();
  bool decodeFailed();

  std::function<bool()> canceled_;
  std::unique_ptr<PictureDecoder> decoder_;
  GreyPicture held_;  // the whole picture, upright, when it had to be held
  unsigned width_ = 0;
  unsigned height_ = 0;
  unsigned nextRow_ = 0;
  bool mirrored_ = false;  // EXIF orientation 2: each row read right to left
  std::string failed_;  // how a decoder's reason begins: which picture could not be read
  std::string error_;
};

// The whole picture read into `picture`, as the reader gives it. On failure
// returns false with the reason in `error` and `picture` empty.
bool readPicture(const unsigned char* data, std::size_t size, GreyPicture* picture, std::string* error,
                 const std::function<bool()>& canceled = {});

// The picture turned or mirrored as EXIF orientation 1 to 8 asks, so that it
// shows as the camera saw it; other values leave it as it is.
void orientPicture(GreyPicture* picture, int orientation);
