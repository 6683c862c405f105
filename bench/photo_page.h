// Photo-like test content for the benchmarks: smooth shading with hard-edged
// darker blocks and grain, the kind of picture that makes halftoning work hard.
#pragma once

#include <cstdint>
#include <vector>

// width x height grey samples, row by row, 0 black to 255 white. The seed
// varies the grain, so that the colours of a colour page differ.
std::vector<std::uint8_t> photoGreyPlane(unsigned long width, unsigned long height, unsigned seed = 1);
