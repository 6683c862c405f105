#include "bitmap/cximage.h"

#include <cstring>

#include "bitmap/halftone.h"
#include "bitmap/page_memory.h"

namespace {

// Largest image accepted: bits per pixel x width x height.
constexpr unsigned long long kMaxImageBits = 65536000255ULL;

constexpr std::uint8_t kWhiteByte = 0xFF;  // white at every depth with the grey palette

// The grey of each pixel's first three bytes, for pixels of a fixed size, so
// that the compiler can vectorise the loop.
template <unsigned long PixelBytes>
void greyRow(const unsigned char* line, unsigned char* row, unsigned long pixels) {
  for (unsigned long x = 0; x < pixels; ++x, line += PixelBytes) row[x] = greyOf(line[0], line[1], line[2]);
}

}  // namespace

CxImage::CxImage(unsigned long imagetype) : type_(imagetype) {}

CxImage::~CxImage() = default;

void CxImage::Destroy() {
  pixels_.reset();
  alpha_.reset();
  width_ = height_ = effWidth_ = numColors_ = 0;
  bpp_ = 0;
}

unsigned char* CxImage::Create(unsigned long dwWidth, unsigned long dwHeight, unsigned long wBpp,
                               unsigned long imagetype) {
  Destroy();
  if (dwWidth == 0 || dwHeight == 0) return nullptr;
  if (static_cast<unsigned __int128>(wBpp) * dwWidth * dwHeight > kMaxImageBits) return nullptr;
  unsigned long rowBytes = static_cast<unsigned long>(storedRowBytes(dwWidth, wBpp));
  // Zeroed: the pixels and fill bits start as zero bytes, never as stale memory.
  // A 1-bit image is written while a grey one of the same page is read: on
  // huge-page boundaries both their rows would share offsets within 4 KiB, and
  // the reads would stall behind unrelated writes, so it takes ordinary memory.
  pixels_.reset(static_cast<unsigned char*>(wBpp == 1 ? std::calloc(rowBytes, dwHeight)
                                                      : callocPageBuffer(rowBytes, dwHeight)));
  if (!pixels_) return nullptr;
  width_ = dwWidth;
  height_ = dwHeight;
  bpp_ = static_cast<unsigned short>(wBpp);
  effWidth_ = rowBytes;
  numColors_ = wBpp <= 8 ? 1UL << wBpp : 0;
  std::memset(palette_, 0, sizeof palette_);
  type_ = imagetype;
  return pixels_.get();
}

bool CxImage::CreateFromArray(unsigned char* pArray, unsigned long dwWidth, unsigned long dwHeight,
                              unsigned long dwBitsperpixel, unsigned long dwBytesperline,
                              bool bFlipImage) {
  if (!pArray) return false;
  switch (dwBitsperpixel) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: return false;
  }
  bool withAlpha = dwBitsperpixel == 32;
  if (!Create(dwWidth, dwHeight, withAlpha ? 24 : dwBitsperpixel, 0)) return false;
  if (dwBitsperpixel <= 8) SetGrayPalette();
  if (withAlpha && !AlphaCreate()) return false;

  for (unsigned long y = 0; y < height_; ++y) {
    const unsigned char* line = pArray + (bFlipImage ? height_ - 1 - y : y) * dwBytesperline;
    unsigned char* row = GetBits(y);
    if (!withAlpha) {
      unsigned long copied = dwBytesperline < effWidth_ ? dwBytesperline : effWidth_;
      std::memcpy(row, line, copied);
      std::memset(row + copied, kWhiteByte, effWidth_ - copied);
      continue;
    }
    // A pixel counts only when all four of its bytes lie inside the line.
    unsigned long whole = dwBytesperline / 4 < width_ ? dwBytesperline / 4 : width_;
    unsigned char* alpha = alpha_.get() + y * width_;
    for (unsigned long x = 0; x < whole; ++x) {
      row[3 * x] = line[4 * x];
      row[3 * x + 1] = line[4 * x + 1];
      row[3 * x + 2] = line[4 * x + 2];
      alpha[x] = line[4 * x + 3];
    }
    std::memset(row + 3 * whole, kWhiteByte, 3 * (width_ - whole));
  }
  return true;
}

bool CxImage::TakeOverArray(unsigned char* pArray, unsigned long dwWidth, unsigned long dwHeight,
                            unsigned long dwBitsperpixel, unsigned long dwBytesperline) {
  Buffer array(pArray);
  if (!pArray) return false;
  if (dwBitsperpixel == 24 || dwBitsperpixel == 32) {
    // Held to the size limit of the 24-bit image CreateFromArray would make.
    if (static_cast<unsigned __int128>(24) * dwWidth * dwHeight > kMaxImageBits) {
      Destroy();
      return false;
    }
    if (!Create(dwWidth, dwHeight, 8, 0)) return false;
    SetGrayPalette();
    // A pixel counts where all of its bytes lie inside the line; the rest are
    // white, as CreateFromArray's fill makes them.
    unsigned long pixelBytes = dwBitsperpixel / 8;
    unsigned long whole = dwBytesperline / pixelBytes < width_ ? dwBytesperline / pixelBytes : width_;
    for (unsigned long y = 0; y < height_; ++y) {
      const unsigned char* line = pArray + y * dwBytesperline;
      unsigned char* row = GetBits(y);
      if (pixelBytes == 3) {
        greyRow<3>(line, row, whole);
      } else {
        greyRow<4>(line, row, whole);
      }
      line += whole * pixelBytes;
      if (whole < width_ && pixelBytes == 3) {
        // A 24-bit pixel cut by the line's end keeps the bytes it has.
        unsigned char cut[3] = {kWhiteByte, kWhiteByte, kWhiteByte};
        for (unsigned long i = 0; 3 * whole + i < dwBytesperline; ++i) cut[i] = line[i];
        row[whole] = greyOf(cut[0], cut[1], cut[2]);
        std::memset(row + whole + 1, kWhiteByte, width_ - whole - 1);
      } else {
        std::memset(row + whole, kWhiteByte, width_ - whole);
      }
    }
    return true;
  }

  switch (dwBitsperpixel) {
    case 1: case 4: case 8: break;
    default: return false;
  }
  unsigned long long rowBytes = storedRowBytes(dwWidth, dwBitsperpixel);
  if (dwWidth == 0 || dwHeight == 0 || dwBytesperline < rowBytes ||
      static_cast<unsigned __int128>(dwBitsperpixel) * dwWidth * dwHeight > kMaxImageBits) {
    // Short lines need the white fill of a larger buffer; the rest fails as
    // CreateFromArray does.
    return CreateFromArray(pArray, dwWidth, dwHeight, dwBitsperpixel, dwBytesperline, false);
  }
  // Each stored row is the start of its line: moved down over the tails of
  // the lines before it, which are never needed again.
  if (dwBytesperline > rowBytes) {
    for (unsigned long y = 1; y < dwHeight; ++y) std::memmove(pArray + y * rowBytes, pArray + y * dwBytesperline, rowBytes);
    releasePageBufferTail(pArray, rowBytes * dwHeight, static_cast<std::size_t>(dwBytesperline) * dwHeight);
  }
  Destroy();
  adoptPixels(std::move(array), dwWidth, dwHeight, dwBitsperpixel);
  SetGrayPalette();
  return true;
}

void CxImage::adoptPixels(Buffer pixels, unsigned long width, unsigned long height, unsigned long bpp) {
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  bpp_ = static_cast<unsigned short>(bpp);
  effWidth_ = static_cast<unsigned long>(storedRowBytes(width, bpp));
  numColors_ = bpp <= 8 ? 1UL << bpp : 0;
  std::memset(palette_, 0, sizeof palette_);
  type_ = 0;
}

GreyPlane CxImage::greyPlane() { return GreyPlane{pixels_.get(), effWidth_, width_, height_}; }

BitPlane CxImage::bitsOverGrey() {
  return BitPlane{pixels_.get(), static_cast<unsigned long>(storedRowBytes(width_, 1))};
}

void CxImage::becomeBits() {
  unsigned long rowBytes = static_cast<unsigned long>(storedRowBytes(width_, 1));
  unsigned long used = (width_ + 7) / 8;
  // The fill bytes of the 1-bit rows still hold grey: zero them, as a new
  // image's would be.
  for (unsigned long y = 0; y < height_; ++y) std::memset(GetBits(0) + y * rowBytes + used, 0, rowBytes - used);
  releasePageBufferTail(pixels_.get(), rowBytes * height_, effWidth_ * height_);
  effWidth_ = rowBytes;
  bpp_ = 1;
  numColors_ = 2;
  std::memset(palette_, 0, sizeof palette_);
  SetPaletteColor(0, 0, 0, 0, 0);
  SetPaletteColor(1, 255, 255, 255, 0);
}

unsigned char* CxImage::GetBits(unsigned long row) {
  return pixels_ ? pixels_.get() + row * effWidth_ : nullptr;
}

void CxImage::SetGrayPalette() {
  if (numColors_ == 0) return;
  unsigned long step = 255 / (numColors_ - 1);
  for (unsigned long i = 0; i < numColors_; ++i) {
    std::uint8_t v = static_cast<std::uint8_t>(i * step);
    palette_[i] = {v, v, v, 0};
  }
}

void CxImage::SetPaletteColor(std::uint8_t idx, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                              std::uint8_t alpha) {
  if (idx < numColors_) palette_[idx] = {b, g, r, alpha};
}

RGBQUAD CxImage::GetPaletteColor(std::uint8_t idx) const {
  return idx < numColors_ ? palette_[idx] : RGBQUAD{0, 0, 0, 0};
}

bool CxImage::AlphaCreate() {
  if (!pixels_) return false;
  if (!alpha_) {
    alpha_.reset(static_cast<unsigned char*>(std::malloc(planeSize())));
    if (!alpha_) return false;
  }
  std::memset(alpha_.get(), 255, planeSize());
  return true;
}

bool CxImage::createLike(CxImage& target, unsigned long bpp) const {
  return target.Create(width_, height_, bpp, type_) != nullptr;
}

void CxImage::Transfer(CxImage& from) {
  Destroy();
  type_ = from.type_;
  width_ = from.width_;
  height_ = from.height_;
  effWidth_ = from.effWidth_;
  bpp_ = from.bpp_;
  numColors_ = from.numColors_;
  std::memcpy(palette_, from.palette_, sizeof palette_);
  pixels_ = std::move(from.pixels_);
  alpha_ = std::move(from.alpha_);
  from.Destroy();
}

void CxImage::TransferKeepingPlanes(CxImage& converted) {
  converted.alpha_ = std::move(alpha_);
  Transfer(converted);
}

bool CxImage::GrayScale() {
  if (!pixels_) return false;
  if (bpp_ > 8) {
    CxImage grey(type_);
    if (!createLike(grey, 8)) return false;
    grey.SetGrayPalette();
    for (unsigned long y = 0; y < height_; ++y) {
      const unsigned char* src = GetBits(y);
      unsigned char* dst = grey.GetBits(y);
      for (unsigned long x = 0; x < width_; ++x, src += 3) dst[x] = greyOf(src[0], src[1], src[2]);
    }
    TransferKeepingPlanes(grey);
    return true;
  }

  std::uint8_t greyOfIndex[256];
  bool identity = true;
  for (unsigned long i = 0; i < 256; ++i) {
    const RGBQUAD& c = palette_[i < numColors_ ? i : 0];
    greyOfIndex[i] = greyOf(c.rgbBlue, c.rgbGreen, c.rgbRed);
    identity = identity && (i >= numColors_ || greyOfIndex[i] == i);
  }
  if (bpp_ == 8) {
    if (!identity) {
      for (unsigned long y = 0; y < height_; ++y) {
        unsigned char* row = GetBits(y);
        for (unsigned long x = 0; x < width_; ++x) row[x] = greyOfIndex[row[x]];
      }
    }
    SetGrayPalette();
    return true;
  }

  CxImage grey(type_);
  if (!createLike(grey, 8)) return false;
  grey.SetGrayPalette();
  unsigned perByte = 8 / bpp_;
  unsigned mask = (1u << bpp_) - 1;
  for (unsigned long y = 0; y < height_; ++y) {
    const unsigned char* src = GetBits(y);
    unsigned char* dst = grey.GetBits(y);
    for (unsigned long x = 0; x < width_; ++x) {
      unsigned shift = 8 - bpp_ * (x % perByte + 1);  // leftmost pixel in the high bits
      dst[x] = greyOfIndex[(src[x / perByte] >> shift) & mask];
    }
  }
  TransferKeepingPlanes(grey);
  return true;
}

bool CxImage::Threshold(std::uint8_t level) {
  if (!pixels_) return false;
  if (bpp_ == 1) return true;
  // Without grey pixels there is nothing to compare; refusing the page beats
  // reading colour bytes as grey and printing a black slab.
  if (!GrayScale() || bpp_ != 8) return false;
  thresholdToBits(greyPlane(), bitsOverGrey(), level);
  becomeBits();
  // The thresholded image is a new one of type 0, without an alpha plane.
  alpha_.reset();
  type_ = 0;
  return true;
}

bool CxImage::Dither(std::int64_t method) {
  if (!pixels_) return false;
  if (bpp_ == 1) return true;
  // A failed grey reduction leaves no grey levels to halftone: refuse the page
  // rather than halftone colour bytes into a black slab.
  if (!GrayScale() || bpp_ != 8) return false;

  // The grey image is the error store, and the 1-bit rows go over it from the top.
  selectHalftoneMethod(method).run(greyPlane(), bitsOverGrey());
  becomeBits();
  return true;
}
