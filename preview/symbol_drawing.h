// Barcodes and QR codes in dots, as the printer draws GS k and GS ( k: the
// bar patterns come from libzint and the QR matrix from libqrencode, the
// libraries Debian keeps, rather than from encoders of our own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "preview/dot_image.h"

namespace preview {

// The bars of GS k m's data, each module `moduleWidth` dots wide and
// `height` dots tall; nothing, with the reason, when the data is not one the
// system takes. `text` is what the human-readable line shows.
std::optional<DotImage> barcodeBars(unsigned m, std::string_view data, unsigned moduleWidth, unsigned height,
                                    std::string* text, std::string* why);

// A model 2 QR code of the data, each module `moduleDots` square, at error
// correction level 0-3 (L, M, Q, H); nothing when the data does not fit.
std::optional<DotImage> qrSymbol(std::string_view data, unsigned moduleDots, unsigned level, std::string* why);

}  // namespace preview
