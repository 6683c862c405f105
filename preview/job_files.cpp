/*
 * Reads a job's stream once, adding each command to the record's counts, the listing and the paper
 * drawing, then puts bytes, picture and listing on disk through .part files renamed when complete.
 * The record must arrive with its number set, since that names the files; its status query count
 * is left as it came. The summary line is formatted from the same record afterwards.
 */
#include "preview/job_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "preview/command_listing.h"
#include "preview/paper_picture.h"
#include "preview/png_file.h"
#include "preview/stream_parser.h"

namespace preview {

namespace {

// Just 1 takes the singular, so none reads "0 cuts".
std::string counted(std::size_t n, const char* unit, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? unit : plural);
}

// A reader of the folder never sees half a file: it is written under a
// temporary name and renamed.
bool publish(const std::string& part, const std::string& path, std::string* why) {
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    *why = "cannot rename " + part + " to " + path + ": " + std::strerror(errno);
    // The reason is composed before this call, which may itself change errno.
    std::remove(part.c_str());
    return false;
  }
  return true;
}

bool writeWhole(const std::string& path, std::string_view text, std::string* why) {
  std::string part = path + ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a full disk may show only here; the state is
    // tested after it.
    file.close();
    if (!file) {
      *why = "cannot write " + part + ": " + std::strerror(errno);
      std::remove(part.c_str());
      return false;
    }
  }
  return publish(part, path, why);
}

}  // namespace

bool writeJobFiles(const std::string& dir, std::string_view stream, const std::vector<std::string>& notes,
                   JobRecord* record, std::string* why, unsigned dpi, unsigned headDots) {
  // Listed and drawn as read, keeping no list of the commands.
  StreamReader reader(stream, kMaxJobCommands, Vocabulary::Printer);
  PaperDrawing drawing(headDots);
  std::string text;
  Command command;
  record->bytes = stream.size();
  while (reader.next(&command)) {
    // The counts add to what the record already holds, so they must start at zero, while bytes is
    // overwritten.
    if (command.kind() == CommandKind::Band) ++record->bands;
    if (command.kind() == CommandKind::Cut) ++record->cuts;
    if (command.kind() == CommandKind::DrawerKick || command.kind() == CommandKind::DrawerPulseNow) {
      ++record->drawerKicks;
    }
    text += listingLine(command, dpi ? dpi : kDefaultDpi, headDots);
    text += '\n';
    drawing.add(command);
  }
  if (reader.error()) {
    record->errorAt = reader.error()->offset;
    text += errorLine(*reader.error()) + "\n";
  }

  std::string base = dir + "/job-" + std::to_string(record->number);
  // The bytes first, so that a reader who sees the listing finds them too.
  if (!writeWhole(base + ".bin", stream, why)) return false;
  // Empty when the paper is too long to draw. That does not fail the job: the listing gets a line
  // saying so.
  std::optional<PaperPicture> picture = drawing.draw();
  if (picture) {
    picture->dpi = dpi;
    std::string part = base + ".png.part";
    if (!writePng(part, *picture, why)) {
      std::remove(part.c_str());
      return false;
    }
    if (!publish(part, base + ".png", why)) return false;
  } else {
    std::remove((base + ".png").c_str());  // no picture of an earlier run's job of this number
    text += std::string(kPaperTooLong) + "\n";
  }
  for (const std::string& note : notes) text += note + "\n";
  // A failure here leaves the .bin and any .png in place under their final names.
  return writeWhole(base + ".txt", text, why);
}

std::string summaryLine(const JobRecord& record) {
  std::string line = "job " + std::to_string(record.number) + ": " + counted(record.bytes, "byte", "bytes") + ", " +
                     counted(record.bands, "band", "bands") + ", " + counted(record.cuts, "cut", "cuts") + ", " +
                     counted(record.drawerKicks, "drawer kick", "drawer kicks") + ", " +
                     counted(record.statusQueries, "status query", "status queries");
  if (record.errorAt) line += ", error at offset " + std::to_string(*record.errorAt);
  return line;
}

}  // namespace preview
