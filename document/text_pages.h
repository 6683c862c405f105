// Plain text as grey receipt pages, as the text filter and the printer
// application both print it: the printers' own character cell, as many
// columns as the printable width holds, a page at most the longest page long.
#pragma once

#include <vector>

#include "document/grey_picture.h"
#include "document/text_layout.h"
#include "document/text_renderer.h"

// Draws the laid-out text into pages `dots` wide with `renderer`'s cell.
std::vector<GreyPicture> drawTextPages(const std::vector<TextPage>& text, unsigned dots, TextRenderer& renderer);
