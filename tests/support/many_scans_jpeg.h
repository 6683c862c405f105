// A grey progressive JPEG whose last scan comes again and again, as a hostile
// file repeats it: every repeat is valid, each costs the decoder a pass over
// all of the picture's blocks, and a few bytes carry each one.
#pragma once

#include <string>

namespace testsupport {

// A width x height flat grey picture in a DC scan and an AC scan, the AC
// scan then repeated until the file holds `scans` scans.
std::string manyScansJpeg(unsigned width, unsigned height, unsigned scans);

}  // namespace testsupport
