// The halftoning rules written out plainly, pixel by pixel with a bounds check
// on every share, as the reference that the filter's fast loops must match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using GreyRows = std::vector<std::vector<int>>;

// Rows of '#' (black) and '.' (white) for the grey rows under method
// 0..7; any other number is Floyd-Steinberg.
std::vector<std::string> referenceHalftone(GreyRows grey, std::int64_t method);

// The fixed threshold: black where the grey is 127 or less.
std::vector<std::string> referenceThreshold(const GreyRows& grey);

}  // namespace testsupport
