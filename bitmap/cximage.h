// The page image: one page held at 1, 4, 8 or 24 bits per pixel in stored rows
// of a multiple of 4 bytes, row 0 the top, with just the conversions the filter needs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

struct GreyPlane;
struct BitPlane;

struct RGBQUAD {
  std::uint8_t rgbBlue;
  std::uint8_t rgbGreen;
  std::uint8_t rgbRed;
  std::uint8_t rgbReserved;
};

// The grey of three bytes taken as blue, green, red; the weights sum to 1024,
// so three equal bytes v give v.
constexpr std::uint8_t greyOf(unsigned b0, unsigned b1, unsigned b2) {
  return static_cast<std::uint8_t>((117 * b0 + 601 * b1 + 306 * b2) >> 10);
}

// Bytes of a stored row: width pixels at bpp bits, rounded up to whole 4-byte words.
constexpr unsigned long long storedRowBytes(unsigned long long width, unsigned long long bpp) {
  return 4 * ((width * bpp + 31) / 32);
}

class CxImage {
 public:
  explicit CxImage(unsigned long imagetype = 0);
  virtual ~CxImage();
  CxImage(const CxImage&) = delete;
  CxImage& operator=(const CxImage&) = delete;

  // Builds the image from raster lines of dwBytesperline bytes: 1, 4, 8 and 24
  // bits per pixel are kept as they are, 32 becomes 24 plus an alpha plane.
  // Row bytes that no line byte reaches are white.
  bool CreateFromArray(unsigned char* pArray, unsigned long dwWidth, unsigned long dwHeight,
                       unsigned long dwBitsperpixel, unsigned long dwBytesperline, bool bFlipImage);
  // CreateFromArray's image, built by taking over pArray, which came from
  // malloc (or mallocPageBuffer) and is freed here in every case. Lines at
  // least as long as a stored row become the pixels where they lie, with no
  // copy; 24- and 32-bit lines become the 8-bit grey image GrayScale would
  // make of CreateFromArray's, with no 24-bit image and no alpha plane between.
  bool TakeOverArray(unsigned char* pArray, unsigned long dwWidth, unsigned long dwHeight,
                     unsigned long dwBitsperpixel, unsigned long dwBytesperline);
  // A new image with zeroed pixels and palette; null when the size is 0, over
  // the size limit, or memory can't be had.
  unsigned char* Create(unsigned long dwWidth, unsigned long dwHeight, unsigned long wBpp,
                        unsigned long imagetype);
  void Destroy();
  bool IsValid() const { return pixels_ != nullptr; }

  unsigned short GetBpp() const { return bpp_; }
  unsigned long GetNumColors() const { return numColors_; }
  unsigned long GetWidth() const { return width_; }
  unsigned long GetHeight() const { return height_; }
  unsigned long GetEffWidth() const { return effWidth_; }
  unsigned long GetType() const { return type_; }
  unsigned char* GetBits(unsigned long row = 0);

  // Palette entry i = grey i * (255 / (entries - 1)).
  void SetGrayPalette();
  void SetPaletteColor(std::uint8_t idx, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                       std::uint8_t alpha = 0);
  RGBQUAD GetPaletteColor(std::uint8_t idx) const;

  // Alpha plane of width x height bytes, all 255 when created.
  bool AlphaCreate();
  bool AlphaIsValid() const { return alpha_ != nullptr; }

  // Reduces the image to 8-bit grey with the grey palette (palette index =
  // grey level). False without pixel data or memory for the new image.
  bool GrayScale();
  // 1 bit: index 1 (white) where the grey is above level, index 0 (black)
  // elsewhere. A 1-bit image is left as it is.
  bool Threshold(std::uint8_t level);
  // Halftones to 1 bit with method 0..7; any other number is Floyd-Steinberg.
  bool Dither(std::int64_t method);

  // Takes over from's pixels, palette and alpha plane, releasing its own; from is left empty.
  void Transfer(CxImage& from);

 private:
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  using Buffer = std::unique_ptr<unsigned char[], FreeDeleter>;

  unsigned long planeSize() const { return width_ * height_; }
  // New image of this one's size at the given depth, carrying its type.
  bool createLike(CxImage& target, unsigned long bpp) const;
  // The 1-bit reductions write their rows over the 8-bit grey from the top
  // (see BitPlane): no second full-page image is made. becomeBits then takes
  // the 1-bit rows as the image and gives the grey's memory past them back.
  GreyPlane greyPlane();
  BitPlane bitsOverGrey();
  void becomeBits();
  // Turns the first height stored rows of the pixel buffer, bpp bits deep,
  // into this image.
  void adoptPixels(Buffer pixels, unsigned long width, unsigned long height, unsigned long bpp);
  // Transfer from a conversion of this image: the alpha plane goes along
  // unchanged. It would be copied and this image's released right after, so
  // it moves instead.
  void TransferKeepingPlanes(CxImage& converted);

  unsigned long type_;
  unsigned long width_ = 0;
  unsigned long height_ = 0;
  unsigned long effWidth_ = 0;
  unsigned short bpp_ = 0;
  unsigned long numColors_ = 0;
  RGBQUAD palette_[256] = {};
  Buffer pixels_;
  Buffer alpha_;
};
