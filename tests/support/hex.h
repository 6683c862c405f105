// Spaced-hex text for printer bytes: how the tests write expected output and
// how a failure shows both sides.
#pragma once

#include <string>

namespace testsupport {

// "1B 40 00" for the bytes 0x1B 0x40 0x00.
std::string hex(const std::string& bytes);

// The bytes of a spaced-hex text; blanks, line breaks and bars between pairs are ignored.
std::string unhex(const std::string& text);

// n copies of the same bytes, for bands and repeated rows.
std::string repeat(const std::string& bytes, size_t n);

}  // namespace testsupport
