#include "preview/symbol_drawing.h"

#include <qrencode.h>
#include <zint.h>

#include <cstdio>
#include <memory>

namespace preview {

namespace {

struct Symbology {
  unsigned m;  // GS k m, the form ending in NUL; the counted form is m + 65
  int zint;
};

constexpr Symbology kSymbologies[] = {
    {0, BARCODE_UPCA}, {1, BARCODE_UPCE},    {2, BARCODE_EANX},    {3, BARCODE_EANX},
    {4, BARCODE_CODE39}, {5, BARCODE_C25INTER}, {6, BARCODE_CODABAR}, {7, BARCODE_CODE93},
    {8, BARCODE_CODE128},
};

// CODE128's data as the printer takes it names its code sets ({A, {B, {C)
// and writes set C's digit pairs as one byte each; libzint takes the plain
// text and picks the sets itself, which encodes the same data.
bool code128Text(std::string_view data, std::string* text, std::string* why) {
  char set = 'B';
  for (std::size_t i = 0; i < data.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    if (b == '{' && i + 1 < data.size()) {
      char next = data[++i];
      if (next == 'A' || next == 'B' || next == 'C') {
        set = next;
      } else if (next == '{') {
        *text += '{';
      } else if (next != 'S' && next != '1' && next != '2' && next != '3' && next != '4') {
        *why = std::string("CODE128 data holds the unknown function {") + next;
        return false;
      }
      continue;
    }
    if (set == 'C') {
      if (b > 99) {
        *why = "CODE128 code set C holds a byte over 99";
        return false;
      }
      char pair[4];
      std::snprintf(pair, sizeof pair, "%02u", b);
      *text += pair;
    } else {
      *text += static_cast<char>(b);
    }
  }
  return true;
}

}  // namespace

std::optional<DotImage> barcodeBars(unsigned m, std::string_view data, unsigned moduleWidth, unsigned height,
                                    std::string* text, std::string* why) {
  unsigned system = m >= 65 ? m - 65 : m;
  const Symbology* found = nullptr;
  for (const Symbology& s : kSymbologies) {
    if (s.m == system && (m >= 65 || system <= 6)) found = &s;
  }
  if (!found) {
    *why = "barcode system " + std::to_string(m) + " is not drawn";
    return std::nullopt;
  }
  std::string input(data);
  if (found->zint == BARCODE_CODE128) {
    input.clear();
    if (!code128Text(data, &input, why)) return std::nullopt;
  } else if (found->zint == BARCODE_CODE39 && input.size() >= 2 && input.front() == '*' && input.back() == '*') {
    input = input.substr(1, input.size() - 2);  // the start and stop characters libzint adds itself
  }
  if (input.empty()) {
    *why = "barcode without data";
    return std::nullopt;
  }
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  symbol->symbology = found->zint;
  if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(input.data()),
                      static_cast<int>(input.size())) >= ZINT_ERROR) {
    *why = std::string("libzint refuses the data: ") + symbol->errtxt;
    return std::nullopt;
  }
  *text = reinterpret_cast<const char*>(symbol->text);
  if (text->empty()) *text = input;
  // One row of modules, one bit each, the first in the low bit of the first byte.
  DotImage bars(static_cast<unsigned>(symbol->width) * moduleWidth, height);
  for (int x = 0; x < symbol->width; ++x) {
    if (!((symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1)) continue;
    for (unsigned y = 0; y < height; ++y) {
      for (unsigned d = 0; d < moduleWidth; ++d) bars.set(static_cast<unsigned>(x) * moduleWidth + d, y);
    }
  }
  return bars;
}

std::optional<DotImage> qrSymbol(std::string_view data, unsigned moduleDots, unsigned level, std::string* why) {
  static const QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
  QRcode* code = QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()),
                                   0, kLevels[level & 3]);
  if (!code) {
    *why = "the data does not fit a QR code (" + std::to_string(data.size()) + " bytes)";
    return std::nullopt;
  }
  unsigned modules = static_cast<unsigned>(code->width);
  DotImage image(modules * moduleDots, modules * moduleDots);
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) {
      if (code->data[(y / moduleDots) * modules + x / moduleDots] & 1) image.set(x, y);
    }
  }
  QRcode_free(code);
  return image;
}

}  // namespace preview
