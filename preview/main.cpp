// tillprint-preview [--list] [--png FILE] [--dpi N] [FILE] | --help: reads a printer
// stream (the file, or standard input) and lists its commands, draws its paper, or both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "preview/command_listing.h"
#include "preview/paper_picture.h"
#include "preview/png_file.h"
#include "preview/stream_parser.h"

namespace {

constexpr char kUsage[] = "usage: tillprint-preview [--list] [--png FILE] [--dpi N] [FILE]\n";
constexpr char kHelp[] =
    "Reads a receipt printer's ESC/POS stream (FILE, or standard input when there is none or it is -)\n"
    "as the printer does, and shows what it prints.\n"
    "  --list      one line per command: its byte offset and meaning (the default without --png)\n"
    "  --png FILE  a picture of the paper, one pixel per dot, cuts, drawer kicks and beeps marked\n"
    "  --dpi N     the printer's resolution: feeds are shown in millimetres at it (default 203),\n"
    "              and the picture carries it, to show at its true size\n"
    "  --help      this text\n"
    "Status 0 when the whole stream was read, 1 at a bad command or a file that cannot be read or\n"
    "written (the error on standard error with its offset), 2 for bad arguments.\n";
constexpr unsigned kMaxDpi = 100000;  // far beyond any printer; a longer number is a typing slip

struct Options {
  bool help = false;
  bool list = false;
  std::string png;
  unsigned dpi = preview::kDefaultDpi;
  bool dpiGiven = false;  // then the picture carries it too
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
    if (arg == "--help") {
      options->help = true;
    } else if (arg == "--list") {
      options->list = true;
    } else if (arg == "--png" && i + 1 < argc && argv[i + 1][0] != '\0') {
      options->png = argv[++i];
    } else if (arg == "--dpi" && i + 1 < argc) {
      if (!parseDpi(argv[++i], &options->dpi)) return false;
      options->dpiGiven = true;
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

// The whole stream in memory, read in one piece where its size is known: the
// commands view it, and its bands are drawn from it.
bool readInput(const std::string& path, std::string* bytes) {
  int fd = path.empty() ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) bytes->reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
  int saved = errno;
  if (fd != STDIN_FILENO) close(fd);
  errno = saved;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseArguments(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  std::string stream;
  if (!readInput(options.input, &stream)) {
    std::fprintf(stderr, "tillprint-preview: cannot read %s: %s\n",
                 options.input.empty() ? "standard input" : options.input.c_str(), std::strerror(errno));
    return 1;
  }

  // Listed and drawn as it is read: no list of commands is kept, so a stream
  // of one-byte commands costs little more than the stream itself.
  preview::StreamReader reader(stream, SIZE_MAX, preview::Vocabulary::Printer);
  preview::PaperDrawing drawing;
  preview::Command command;
  while (reader.next(&command)) {
    if (options.list) {
      std::string line = preview::listingLine(command, options.dpi);
      line += '\n';
      std::fputs(line.c_str(), stdout);
    }
    if (!options.png.empty()) drawing.add(command);
  }
  std::fflush(stdout);
  int status = 0;
  if (reader.error()) {
    std::fprintf(stderr, "%s\n", preview::errorLine(*reader.error()).c_str());
    status = 1;
  }
  if (!options.png.empty()) {
    std::optional<preview::PaperPicture> picture = drawing.draw();
    std::string why;
    if (picture && options.dpiGiven) picture->dpi = options.dpi;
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
