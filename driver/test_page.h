// The CUPS test page (a banner file, application/vnd.cups-banner) as a short
// receipt: the queue, its model and paper, every setting, a ruler across the
// printable width and a grey ramp.
#pragma once

#include <string>

#include "document/grey_picture.h"
#include "document/text_renderer.h"
#include "driver/document_job.h"

// True when the bytes are a CUPS banner file.
bool isBannerFile(const unsigned char* data, std::size_t size);

// The page for the banner file's text on this paper.
GreyPicture testPage(const std::string& banner, const Paper& paper, const DocumentJob& job, TextRenderer& renderer);
