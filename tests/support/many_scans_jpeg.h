// JPEGs the tests write in memory: the start every writer shares, and a grey
// progressive JPEG whose last scan comes again and again, as a hostile file
// repeats it: every repeat is valid, each costs the decoder a pass over all
// of the picture's blocks, and a few bytes carry each one.
#pragma once

#include <cstdio>
#include <jpeglib.h>

#include <string>

namespace testsupport {

// Starts compressing a width x height picture of `components` samples a
// pixel in `space` into memory (*out, *size; libjpeg's own buffer, which the
// caller frees with std::free after jpeg_finish_compress), with libjpeg's
// default settings for it; the caller may change them, then starts.
void startJpegInMemory(jpeg_compress_struct* cinfo, jpeg_error_mgr* errors, unsigned char** out,
                       unsigned long* size, unsigned width, unsigned height, int components, J_COLOR_SPACE space);

// A width x height flat grey picture in a DC scan and an AC scan, the AC
// scan then repeated until the file holds `scans` scans.
std::string manyScansJpeg(unsigned width, unsigned height, unsigned scans);

}  // namespace testsupport
