#include "printer/framing.h"

#include <algorithm>
#include <cstdio>

#include "printer/commands.h"
#include "printer/printer_output.h"

namespace {

void writeBlock(const unsigned char* bytes, std::size_t count) { std::fwrite(bytes, 1, count, printerOutput()); }

// Sends the feed as ESC J commands of at most 255 dots each, all but the last
// full, so that the paper moves the whole distance.
void feedPaper(int dots) {
  while (dots > 0) {
    unsigned char buffer[8] = {0};
    int step = std::min(dots, kFeedMaxDots);
    writeBlock(buffer, composeFeed(buffer, static_cast<unsigned char>(step)));
    dots -= step;
  }
}

}  // namespace

void jobSetup(ST_Print_Setting settings) {
  outputCommand(printerInitializeCommand[0]);
  // Levels beyond the table send no density command.
  outputCommand(tableEntry(printDensityCommand, settings.printDensity));
  if (settings.Cutting == 1 || settings.Cutting == 2) outputCommand(cutCommand[settings.Cutting]);
  if (settings.cashDrawerSetting == 1) outputCommand(cashDrawerCommand[1]);
}

void pageSetup(ST_Print_Setting* settings, cups_page_header2_s* /*header*/) {
  outputCommand(startPageCommand[0]);
  // A type above 256 has no parameter byte, so it sends nothing.
  if (settings->paperType > 0 && settings->paperType <= kPaperTypeMax) {
    unsigned char buffer[16] = {0};
    writeBlock(buffer, composePaperType(buffer, static_cast<unsigned char>(settings->paperType - 1)));
    std::fflush(printerOutput());
  }
}

void endPage(ST_Print_Setting /*settings*/) {
  unsigned char buffer[8] = {0};
  writeBlock(buffer, composeEndPage(buffer));
  std::fflush(printerOutput());
}

void endJob(ST_Print_Setting settings) {
  int millimetres = std::clamp(settings.FeedDist, 0, kFeedDistMax) * 3;
  if (millimetres != 0) {
    std::fflush(printerOutput());
    feedPaper(millimetres * GetDotsPerMM(settings.resolution));
  }
  if (settings.cashDrawerSetting == 2) outputCommand(cashDrawerCommand[2]);
  if (settings.Cutting == 3 || settings.Cutting == 4) outputCommand(cutCommand[settings.Cutting]);
  // Beeper 0 is the empty entry; values beyond the table send no beep.
  outputCommand(tableEntry(beeperCommand, settings.Beeper));
  outputCommand(printerInitializeCommand[0]);
  std::fflush(printerOutput());
}
