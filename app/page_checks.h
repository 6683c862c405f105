// The size a picture prints at and its shrinking; plain arithmetic, no PAPPL.
#pragma once

// PAPPL's own limit for a picture's width and height: no receipt printer's
// head comes near it.
constexpr unsigned kMaxPictureDots = 16384;

struct PictureSize {
  unsigned width;
  unsigned height;
};

// A picture's pixels are the printer's dots: as wide as `printable` or
// narrower it prints as it is; wider, it shrinks to `printable` with its
// proportions kept (at least one row). Never enlarged, turned or cropped.
PictureSize printedSize(unsigned width, unsigned height, unsigned printable);

// Shrinks a picture's 8-bit grey rows, fed top to bottom, to `to` by
// averaging the pixels each dot covers; at the same size rows pass unchanged.
class PictureShrinker {
 public:
  PictureShrinker(PictureSize from, PictureSize to);
  // Takes the next source row (from.width bytes); true when it completed the
  // next printed row, written to `out` (to.width bytes).
  bool addRow(const unsigned char* row, unsigned char* out);

 private:
  PictureSize from_;
  PictureSize to_;
  unsigned nextRow_ = 0;  // source row addRow takes next
  unsigned outRow_ = 0;   // printed row being summed
  unsigned rowsSummed_ = 0;
  unsigned long long* sums_ = nullptr;
  unsigned* firstColumn_ = nullptr;  // source column each dot starts at, to.width + 1 of them

 public:
  ~PictureShrinker();
  PictureShrinker(const PictureShrinker&) = delete;
  PictureShrinker& operator=(const PictureShrinker&) = delete;
};
