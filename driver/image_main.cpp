// tillprint-image: CUPS filter from a PNG or JPEG picture to the printer.
//   tillprint-image job-id user title copies options [file]
// The picture is read into one page as document/picture_page.h lays it out
// (as the printer application lays it out too), and the page is printed
// through the engine's job as the raster filter prints one.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "document/picture_page.h"
#include "driver/cancel.h"
#include "driver/document_job.h"

namespace {

// The picture's page is the receipt, white rows and all: nothing is trimmed.
constexpr const char* kPictureOptions = "BlankSpace=0";

}  // namespace

int main(int argc, char** argv) {
  DocumentJob job{argc, argv};
  if (!checkArguments(job, "tillprint-image")) return 1;
  // A cancel stops the decoder mid-picture.
  installCancelHandler();
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readDocument(job, &bytes, &error)) return refuseDocument(job, error);
  std::fprintf(stderr, "DEBUG: Reading a picture of %zu bytes\n", bytes.size());
  Paper paper = paperOf(job);
  PicturePage picture(paper.dots, paper.dpi, [] { return g_canceled != 0; });
  bool read = picture.read(bytes.data(), bytes.size(), &error);
  // Nothing has gone to the printer: a cancelled job leaves it as it was.
  if (g_canceled) {
    std::fputs("INFO: The job was cancelled while its picture was read.\n", stderr);
    return 0;
  }
  if (!read) return refuseDocument(job, error);
  bytes = std::vector<unsigned char>();
  std::fprintf(stderr, "DEBUG: Picture of %u x %u pixels printed as %u x %u dots on %u\n", picture.pictureWidth(),
               picture.pictureHeight(), picture.printedWidth(), picture.printedHeight(), paper.dots);
  std::vector<GreyPicture> pages;
  pages.push_back(picture.takePage());
  return printPages(job, std::move(pages), paper, kPictureOptions);
}
