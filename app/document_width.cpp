#include "app/document_width.h"

#include <cmath>

#include "printer/printer_models.h"

unsigned documentHeadDots(pappl_job_t* job, const pappl_pr_options_t* options) {
  const PrinterModel* model = findPrinterModel(papplPrinterGetDriverName(papplJobGetPrinter(job)));
  const long width = options->media.size_width;  // hundredths of a millimetre
  unsigned dots = 0;
  if (model && width > 0) {
    const long printable = std::lround(model->printableMm * 100);
    // A size within a millimetre of the roll's is the roll.
    dots = width >= printable - 100 ? static_cast<unsigned>(model->dots)
                                    : static_cast<unsigned>(width * model->dots / printable);
  } else if (width > 0) {
    dots = static_cast<unsigned>(width * 8 / 100);
  }
  if (!dots) dots = options->header.cupsWidth;
  return (dots + 7) / 8 * 8;
}
