#include "printer/framing.h"

#include <algorithm>
#include <cstdio>

#include "printer/command_set.h"
#include "printer/commands.h"

namespace {

void writeBlock(std::FILE* out, const unsigned char* bytes, std::size_t count) {
  std::fwrite(bytes, 1, count, out);
}

}  // namespace

// All but the last command full, so that the paper moves the whole distance.
void feedPaper(std::FILE* out, int dots) {
  while (dots > 0) {
    unsigned char buffer[8] = {0};
    int step = std::min(dots, kFeedMaxDots);
    writeBlock(out, buffer, composeFeed(buffer, static_cast<unsigned char>(step)));
    dots -= step;
  }
}

namespace {

// The job's feed, flushed ahead of it so the printed rows leave first.
void feedBeforeCut(const JobContext& job) {
  int millimetres = std::clamp(job.settings.FeedDist, 0, kFeedDistMax) * 3;
  if (millimetres != 0) {
    std::fflush(job.out);
    feedPaper(job.out, millimetres * GetDotsPerMM(job.settings.resolution));
  }
}

void kickDrawer(const JobContext& job) {
  DrawerKick kick = drawerKickFor(job.settings);
  unsigned char buffer[8] = {0};
  writeBlock(job.out, buffer, composeDrawerKick(buffer, kick.m, kick.t1, kick.t2));
}

}  // namespace

void jobSetup(const JobContext& job) {
  const ST_Print_Setting& settings = job.settings;
  outputCommand(job.out, printerInitializeCommand[0]);
  if (settings.realTimeGuard == 1) outputCommand(job.out, realTimeGuardCommand[0]);
  // Levels beyond the table send no density command.
  if (commandSetFor(settings.commandSet).sendsDensity)
    outputCommand(job.out, tableEntry(printDensityCommand, settings.printDensity));
}

void jobFirstPage(const JobContext& job) {
  const ST_Print_Setting& settings = job.settings;
  const CommandSet& set = commandSetFor(settings.commandSet);
  if (settings.Cutting == 1 || settings.Cutting == 2) outputCommand(job.out, set.cuts[settings.Cutting]);
  if (settings.cashDrawerSetting == 1) kickDrawer(job);
}

void pageSetup(const JobContext& job, cups_page_header2_s* /*header*/) {
  const ST_Print_Setting* settings = &job.settings;
  outputCommand(job.out, startPageCommand[0]);
  // A type above 256 has no parameter byte, so it sends nothing.
  if (commandSetFor(settings->commandSet).sendsPaperType && settings->paperType > 0 &&
      settings->paperType <= kPaperTypeMax) {
    unsigned char buffer[16] = {0};
    writeBlock(job.out, buffer, composePaperType(buffer, static_cast<unsigned char>(settings->paperType - 1)));
    std::fflush(job.out);
  }
}

void cutReceipt(const JobContext& job) {
  const ST_Print_Setting& settings = job.settings;
  feedBeforeCut(job);
  // The kind of cut the job chose, full unless it chose a partial one.
  bool partial = settings.Cutting == 2 || settings.Cutting == 4;
  outputCommand(job.out, commandSetFor(settings.commandSet).cuts[partial ? 4 : 3]);
  std::fflush(job.out);
}

void endPage(const JobContext& job) {
  unsigned char buffer[8] = {0};
  writeBlock(job.out, buffer, composeEndPage(buffer));
  std::fflush(job.out);
  if (job.settings.cutEach == 1) cutReceipt(job);
}

void endJob(const JobContext& job, JobEnd end) {
  const ST_Print_Setting& settings = job.settings;
  // The last receipt has been cut after its page already.
  bool cutDone = settings.cutEach == 1;
  if (end != JobEnd::NoPage) {
    if (!cutDone) feedBeforeCut(job);
    if (end == JobEnd::Printed && settings.cashDrawerSetting == 2) kickDrawer(job);
    if (!cutDone && (settings.Cutting == 3 || settings.Cutting == 4))
      outputCommand(job.out, commandSetFor(settings.commandSet).cuts[settings.Cutting]);
    // Beeper 0 is the empty entry; values beyond the table send no beep.
    if (end == JobEnd::Printed) outputCommand(job.out, tableEntry(beeperCommand, settings.Beeper));
  }
  outputCommand(job.out, printerInitializeCommand[0]);
  std::fflush(job.out);
}
