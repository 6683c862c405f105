#include "printer/framing.h"

#include <algorithm>
#include <cstdio>

#include "printer/command_set.h"
#include "printer/commands.h"
#include "printer/printer_output.h"

namespace {

void writeBlock(const unsigned char* bytes, std::size_t count) {
  std::fwrite(bytes, 1, count, printerOutput());
}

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

// The job's feed, flushed ahead of it so the printed rows leave first.
void feedBeforeCut(const ST_Print_Setting& settings) {
  int millimetres = std::clamp(settings.FeedDist, 0, kFeedDistMax) * 3;
  if (millimetres != 0) {
    std::fflush(printerOutput());
    feedPaper(millimetres * GetDotsPerMM(settings.resolution));
  }
}

void kickDrawer(const ST_Print_Setting& settings) {
  DrawerKick kick = drawerKickFor(settings);
  unsigned char buffer[8] = {0};
  writeBlock(buffer, composeDrawerKick(buffer, kick.m, kick.t1, kick.t2));
}

}  // namespace

void jobSetup(ST_Print_Setting settings) {
  outputCommand(printerInitializeCommand[0]);
  if (settings.realTimeGuard == 1) outputCommand(realTimeGuardCommand[0]);
  // Levels beyond the table send no density command.
  if (commandSetFor(settings.commandSet).sendsDensity)
    outputCommand(tableEntry(printDensityCommand, settings.printDensity));
}

void jobFirstPage(ST_Print_Setting settings) {
  const CommandSet& set = commandSetFor(settings.commandSet);
  if (settings.Cutting == 1 || settings.Cutting == 2) outputCommand(set.cuts[settings.Cutting]);
  if (settings.cashDrawerSetting == 1) kickDrawer(settings);
}

void pageSetup(ST_Print_Setting* settings, cups_page_header2_s* /*header*/) {
  outputCommand(startPageCommand[0]);
  // A type above 256 has no parameter byte, so it sends nothing.
  if (commandSetFor(settings->commandSet).sendsPaperType && settings->paperType > 0 &&
      settings->paperType <= kPaperTypeMax) {
    unsigned char buffer[16] = {0};
    writeBlock(buffer, composePaperType(buffer, static_cast<unsigned char>(settings->paperType - 1)));
    std::fflush(printerOutput());
  }
}

void cutReceipt(const ST_Print_Setting& settings) {
  feedBeforeCut(settings);
  // The kind of cut the job chose, full unless it chose a partial one.
  bool partial = settings.Cutting == 2 || settings.Cutting == 4;
  outputCommand(commandSetFor(settings.commandSet).cuts[partial ? 4 : 3]);
  std::fflush(printerOutput());
}

void endPage(ST_Print_Setting settings) {
  unsigned char buffer[8] = {0};
  writeBlock(buffer, composeEndPage(buffer));
  std::fflush(printerOutput());
  if (settings.cutEach == 1) cutReceipt(settings);
}

void endJob(ST_Print_Setting settings, JobEnd end) {
  // The last receipt has been cut after its page already.
  bool cutDone = settings.cutEach == 1;
  if (end != JobEnd::NoPage) {
    if (!cutDone) feedBeforeCut(settings);
    if (end == JobEnd::Printed && settings.cashDrawerSetting == 2) kickDrawer(settings);
    if (!cutDone && (settings.Cutting == 3 || settings.Cutting == 4))
      outputCommand(commandSetFor(settings.commandSet).cuts[settings.Cutting]);
    // Beeper 0 is the empty entry; values beyond the table send no beep.
    if (end == JobEnd::Printed) outputCommand(tableEntry(beeperCommand, settings.Beeper));
  }
  outputCommand(printerInitializeCommand[0]);
  std::fflush(printerOutput());
}
