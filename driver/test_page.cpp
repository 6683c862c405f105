#include "driver/test_page.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "document/text_layout.h"

namespace {

// CUPS's own banner files, and the form cups-filters reads (Debian's test page).
constexpr const char* kBannerMagics[] = {"#CUPS-BANNER", "#PDF-BANNER"};
// Rows of the ruler, of its ticks every 10 mm, and of the grey ramp.
constexpr unsigned kRulerRows = 8;
constexpr unsigned kTickRows = 16;
constexpr unsigned kRampRows = 48;
constexpr unsigned kGap = 12;

// The text with each line broken at its last space that keeps it within the
// columns, so that a setting's words stay whole; a word longer than a line
// is left for the layout to wrap.
std::string breakAtSpaces(const std::string& text, unsigned columns) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t start = 0;
    while (line.size() - start > columns) {
      std::size_t space = line.rfind(' ', start + columns);
      if (space == std::string::npos || space <= start) break;
      out += line.substr(start, space - start) + "\n";
      start = space + 1;
    }
    out += line.substr(start) + "\n";
  }
  return out;
}

// Lines of text laid out at the paper's columns; text that does not lay out
// (it never holds control bytes here) is left out.
void addText(std::vector<TextLine>* lines, const std::string& text, unsigned columns) {
  std::vector<TextPage> pages;
  std::string error;
  const std::string broken = breakAtSpaces(text, columns);
  if (!layOutText(reinterpret_cast<const unsigned char*>(broken.data()), broken.size(), columns, &pages, &error))
    return;
  for (const TextPage& page : pages) lines->insert(lines->end(), page.lines.begin(), page.lines.end());
}

std::string bannerLine(const std::string& banner, const char* key) {
  std::istringstream in(banner);
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && (line[n] == ' ' || line[n] == '\t')) return line.substr(n + 1);
  return "";
}

std::string env(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

}  // namespace

bool isBannerFile(const unsigned char* data, std::size_t size) {
  for (const char* magic : kBannerMagics) {
    std::size_t n = std::strlen(magic);
    if (size >= n && std::memcmp(data, magic, n) == 0) return true;
  }
  return false;
}

GreyPicture testPage(const std::string& banner, const Paper& paper, const DocumentJob& job, TextRenderer& renderer) {
  const TextCell& cell = renderer.cell();
  const unsigned columns = paper.dots / cell.width;
  std::string header = bannerLine(banner, "Header");
  if (header.empty()) header = "Printer Test Page";
  std::vector<TextLine> top, bottom;
  addText(&top, header, columns);
  top.emplace_back();
  std::ostringstream facts;
  facts << "Queue: " << env("PRINTER", job.argv[0]) << "\n";
  facts << "Model: " << (paper.model.empty() ? "(no PPD)" : paper.model) << "\n";
  facts << "Paper: " << paper.dots << " dots at " << paper.dpi << " dpi, " << columns << " columns of text\n";
  // The job as the shop knows it: its name, who sent it and when, in words.
  // Its options are the spooler's (job-uuid, epoch times), and the settings
  // below already show the ones of the driver.
  std::time_t now = std::time(nullptr);
  char when[80] = "";
  std::strftime(when, sizeof when, "%A %e %B %Y at %H:%M", std::localtime(&now));
  std::string date = when;
  if (std::size_t twoSpaces = date.find("  "); twoSpaces != std::string::npos) date.erase(twoSpaces, 1);
  facts << "Job: " << (*job.argv[3] ? job.argv[3] : "(no name)") << ", sent by " << job.argv[2] << "\n";
  facts << "Printed: " << date << "\n";
  facts << "\nSettings:\n";
  for (const auto& setting : paper.settings) facts << setting.first << ": " << setting.second << "\n";
  addText(&top, facts.str(), columns);
  top.emplace_back();
  addText(&bottom, "The ruler spans the printable width, ticks every 10 mm.", columns);
  std::string notice = bannerLine(banner, "Notice");
  if (!notice.empty()) addText(&bottom, notice, columns);

  GreyPicture page;
  page.width = paper.dots;
  page.height = static_cast<unsigned>(top.size() + bottom.size()) * cell.height + kTickRows + kGap + kRampRows + kGap;
  page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, 0xFF);
  unsigned y = 0;
  for (const TextLine& line : top) {
    renderer.drawLine(&page, y, 0, line);
    y += cell.height;
  }
  // The ruler: a bar across every dot, with a tick down at every 10 mm.
  const unsigned tenMm = paper.dpi * 100 / 254;
  for (unsigned r = 0; r < kTickRows; ++r) {
    unsigned char* row = page.row(y + r);
    for (unsigned x = 0; x < page.width; ++x)
      if (r < kRulerRows || x % tenMm < 2 || x + 2 >= page.width) row[x] = 0;
  }
  y += kTickRows + kGap;
  // The grey ramp, black at the left to white at the right, for the halftoning.
  for (unsigned r = 0; r < kRampRows; ++r) {
    unsigned char* row = page.row(y + r);
    for (unsigned x = 0; x < page.width; ++x) row[x] = static_cast<unsigned char>(x * 255 / (page.width - 1));
  }
  y += kRampRows + kGap;
  for (const TextLine& line : bottom) {
    renderer.drawLine(&page, y, 0, line);
    y += cell.height;
  }
  return page;
}
