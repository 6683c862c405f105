// tillprint-preview [--list] [--png FILE] [--dpi N] [FILE]: reads a printer
// stream (the file, or standard input) and lists its commands, draws its paper, or both.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "preview/command_listing.h"
#include "preview/paper_picture.h"
#include "preview/png_file.h"
#include "preview/stream_parser.h"

namespace {

constexpr char kUsage[] = "usage: tillprint-preview [--list] [--png FILE] [--dpi N] [FILE]\n";
constexpr unsigned kMaxDpi = 100000;  // far beyond any printer; a longer number is a typing slip

struct Options {
  bool list = false;
  std::string png;
  unsigned dpi = preview::kDefaultDpi;
  std::string input;  // empty: standard input
};

bool parseDpi(const std::string& text, unsigned* dpi) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long value = std::stoul(text);
  if (value == 0 || value > kMaxDpi) return false;
  *dpi = static_cast<unsigned>(value);
  return true;
}

bool parseArguments(int argc, char** argv, Options* options) {
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--list") {
      options->list = true;
    } else if (arg == "--png" && i + 1 < argc && argv[i + 1][0] != '\0') {
      options->png = argv[++i];
    } else if (arg == "--dpi" && i + 1 < argc) {
      if (!parseDpi(argv[++i], &options->dpi)) return false;
    } else if ((arg == "-" || arg.rfind("-", 0) != 0) && !haveInput) {
      haveInput = true;
      if (arg != "-") options->input = arg;
    } else {
      return false;
    }
  }
  // Without a picture to write there is only the listing to give.
  if (options->png.empty()) options->list = true;
  return true;
}

bool readInput(const std::string& path, std::string* bytes) {
  if (path.empty()) {
    std::ostringstream all;
    all << std::cin.rdbuf();
    *bytes = all.str();
    return !std::cin.bad();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseArguments(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string stream;
  if (!readInput(options.input, &stream)) {
    std::fprintf(stderr, "tillprint-preview: cannot read %s: %s\n",
                 options.input.empty() ? "standard input" : options.input.c_str(), std::strerror(errno));
    return 1;
  }

  preview::ParsedStream parsed = preview::parsePrinterStream(stream);
  int status = 0;
  if (options.list) {
    std::fputs(preview::listingText(parsed, options.dpi).c_str(), stdout);
    std::fflush(stdout);
  }
  if (parsed.error) {
    std::fprintf(stderr, "%s\n", preview::errorLine(*parsed.error).c_str());
    status = 1;
  }
  if (!options.png.empty()) {
    std::optional<preview::PaperPicture> picture = preview::drawPaper(parsed.commands);
    std::string why;
    if (!picture) {
      std::fprintf(stderr, "%s\n", preview::kPaperTooLong);
      status = 1;
    } else if (!preview::writePng(options.png, *picture, &why)) {
      std::fprintf(stderr, "tillprint-preview: cannot write %s: %s\n", options.png.c_str(), why.c_str());
      status = 1;
    }
  }
  return status;
}
