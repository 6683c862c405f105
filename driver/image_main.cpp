// tillprint-image: CUPS filter from a PNG or JPEG picture to the printer.
//   tillprint-image job-id user title copies options [file]
// Each pixel of the picture is one dot of the printer, upright as stored: a
// picture wider than the paper is shrunk to its width, none is enlarged, and
// it is centred across the paper. The page goes on to the raster filter.
#include <cstdio>
#include <string>
#include <vector>

#include "document/picture_reader.h"
#include "driver/cancel.h"
#include "driver/document_job.h"

namespace {

// The picture's page is the receipt, white rows and all: nothing is trimmed.
constexpr const char* kPictureOptions = "BlankSpace=0";

}  // namespace

int main(int argc, char** argv) {
  DocumentJob job{argc, argv};
  if (!checkArguments(job, "tillprint-image")) return 1;
  // A cancel stops the decoder mid-picture; the raster filter this process
  // becomes sets its own handler.
  installCancelHandler();
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readDocument(job, &bytes, &error)) return refuseDocument(job, error);
  std::fprintf(stderr, "DEBUG: Reading a picture of %zu bytes\n", bytes.size());
  GreyPicture picture;
  bool read = readPicture(bytes.data(), bytes.size(), &picture, &error, [] { return g_canceled != 0; });
  // Nothing has gone to the printer: a cancelled job leaves it as it was.
  if (g_canceled) {
    std::fputs("INFO: The job was cancelled while its picture was read.\n", stderr);
    return 0;
  }
  if (!read) return refuseDocument(job, error);
  bytes = std::vector<unsigned char>();

  Paper paper = paperOf(job);
  unsigned width = 0, height = 0;
  fittedSize(picture.width, picture.height, paper.dots, &width, &height);
  if (height > kLongestPageDots) {
    return refuseDocument(job, "The picture would print " + std::to_string(height * 254 / (paper.dpi * 10)) +
                                   " mm long (" + std::to_string(picture.width) + " x " +
                                   std::to_string(picture.height) + " pixels); the longest receipt is 3276 mm.");
  }
  std::fprintf(stderr, "DEBUG: Picture of %u x %u pixels printed as %u x %u dots on %u\n", picture.width,
               picture.height, width, height, paper.dots);
  GreyPicture shrunk = shrinkPicture(picture, width, height);
  picture = GreyPicture();

  std::vector<GreyPicture> pages(1);
  GreyPicture& page = pages[0];
  page.width = paper.dots;
  page.height = height;
  page.pixels.assign(static_cast<std::size_t>(page.width) * height, 0xFF);
  unsigned left = (paper.dots - width) / 2;
  for (unsigned y = 0; y < height; ++y) std::copy(shrunk.row(y), shrunk.row(y) + width, page.row(y) + left);
  return printPages(job, pages, paper, kPictureOptions);
}
