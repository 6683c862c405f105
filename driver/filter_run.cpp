#include "driver/filter_run.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "driver/cancel.h"
#include "driver/job_options.h"
#include "driver/status_check.h"
#include "driver/trace.h"
#include "printer/back_channel_link.h"
#include "printer/framing.h"
#include "printer/reply_ledger.h"

int runFilterJob(int argc, char** argv, int inputFd, const PrintPages& printPages) {
  // The default block of 4 KiB made one write(2) per two bands; 64 KiB makes
  // one per 37. The flushes still fall where the framing puts them.
  static char outBlock[64 * 1024];
  installCancelHandler();
  ST_Print_Setting settings;
  initializeSettings(argc, argv, &settings);
  // With status checks, the printer's bytes go through the ledger, which
  // counts the replies they ask for.
  static ReplyLedger ledger;
  std::FILE* out = settings.printerStatus == 1 ? openLedgerStream(STDOUT_FILENO, &ledger) : nullptr;
  if (!out) out = stdout;
  std::setvbuf(out, outBlock, _IOFBF, sizeof outBlock);
  JobContext job{settings, out, [] { return g_canceled != 0; }, filterTrace};
  ReceiptJob receipt(job);
  receipt.start();

  // Status checks only where the printer's replies can reach the filter.
  std::unique_ptr<BackChannelLink> link;
  if (settings.printerStatus == 1) {
    LinkOpening opening =
        BackChannelLink::open(job.out, inputFd, [] { return g_canceled != 0; }, out == stdout ? nullptr : &ledger);
    reportLinkOpening(opening);
    link = std::move(opening.link);
  }
  int ready = link ? waitForPrinterReady(settings, *link) : kStatusGoOn;

  // A job given up on prints no page: its epilogue goes out as for an empty job.
  const bool taken = ready == kStatusGiveUp || printPages(job, &receipt);
  receipt.finish();
  int after = link && ready == kStatusGoOn ? reportPrinterAfterJob(settings, *link) : kStatusGoOn;
  link.reset();
  // The ledger's stream flushed and let go of; stdout is flushed at exit.
  if (out != stdout) std::fclose(out);
  clearPrinterStateReasons();
  if (ready == kStatusGiveUp || after == kStatusGiveUp || !taken) return 1;  // its ERROR line is out

  if (receipt.pages() != 0) {
    std::fputs("INFO: Ready to print.\n", stderr);
    return 0;
  }
  // The spooler has ended the job already; an error line would stay on the queue as its message.
  if (g_canceled) return 0;
  std::fputs("ERROR: No pages found!\n", stderr);
  return 1;
}
