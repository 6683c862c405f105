// Grey PNG files for the printer application's tests: pictures the tests
// send as documents, written with libpng.
#pragma once

#include <string>
#include <vector>

// Writes WIDTH x HEIGHT 8-bit grey pixels, row by row from `grey`; a row
// stride of 0 repeats the first row on every line. With pixelsPerMetre the
// file states that resolution (a pHYs chunk). False when it cannot be written.
bool writeGreyPng(const std::string& path, unsigned width, unsigned height, const std::vector<unsigned char>& grey,
                  size_t rowStride, unsigned pixelsPerMetre = 0);
