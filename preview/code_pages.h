// The character tables a receipt printer selects with ESC t and the
// international sets of ESC R, mapped to Unicode through the system's iconv
// rather than typed out, so that each table is the one the system knows by that name.
#pragma once

#include <string>

namespace preview {

// The iconv name of ESC t n's table, or nullptr for a table the preview does not have.
const char* codePageName(unsigned n);

// The character byte prints under table n and international set `set`;
// U+FFFD for a byte the table has no character for.
char32_t characterFor(unsigned n, unsigned set, unsigned char byte);

}  // namespace preview
