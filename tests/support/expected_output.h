// What the printer should receive for a drawn page: its print rows, its
// GS v 0 bands, and a one-page job around them with the default framing.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

using Drawing = std::vector<std::string>;

// Print rows of a drawing: '#' is a dot (bit 1), each row padded to 4 bytes.
std::string printRows(const Drawing& rows);

// GS v 0 bands of up to 24 rows over print rows of rowBytes bytes, once per copy.
std::string bandsOf(const std::string& rows, size_t rowBytes, unsigned copies = 1);
std::string bandsOf(const Drawing& rows, unsigned copies = 1);

// Spaced hex of a job with the default prologue and epilogue around one page.
std::string onePageJob(const std::string& pageBytes);

}  // namespace testsupport
