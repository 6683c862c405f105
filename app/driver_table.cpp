#include "app/driver_table.h"


#include <cstdio>
#include <cstring>
#include <string>

#include "app/device_id_match.h"
#include "app/job_attributes.h"
#include "app/pappl_fixes/job_upkeep.h"
#include "app/passthrough.h"
#include "app/pdf_document.h"
#include "app/picture_document.h"
#include "app/text_document.h"
#include "app/printer_link.h"
#include "app/printer_record.h"
#include "app/raster_routing.h"
#include "app/web_forms.h"
#include "printer/printer_models.h"

namespace {

// The media each model's driver offers: roll paper at the printable width,
// the longest page first, the default, as the shipped PPDs default to it
// (a client's own layout centres a short receipt on it and shrinks nothing
// up to 3.3 m; blank-space trims the blank paper either side), two cut
// lengths to pick from, and any length from a short receipt to that page.
// The custom range starts a millimetre narrower than the roll, so that a
// size a client rounds (CUPS sends 72 mm as 71.96 mm) is still the roll.
// The rest of each model (names, head, command set) is its row in the
// model table the PPDs share.
struct ModelMedia {
  const char* driver;
  const char* media[5];  // the first is the default
};

constexpr ModelMedia kModelMedia[] = {
    {"tillprint_72mm",
     {"om_receipt_72x3276mm", "om_receipt_72x210mm", "om_receipt_72x297mm", "roll_min_71x25mm", "roll_max_72x3276mm"}},
    {"tillprint_80mm",
     {"om_receipt_80x3276mm", "om_receipt_80x210mm", "om_receipt_80x297mm", "roll_min_79x25mm", "roll_max_80x3276mm"}},
    {"escpos_58mm",
     {"om_receipt_48x3276mm", "om_receipt_48x210mm", "om_receipt_48x297mm", "roll_min_47x25mm", "roll_max_48x3276mm"}},
    {"escpos_80mm",
     {"om_receipt_72x3276mm", "om_receipt_72x210mm", "om_receipt_72x297mm", "roll_min_71x25mm", "roll_max_72x3276mm"}},
    {"escpos_58mm_180dpi",
     {"om_receipt_50.8x3276mm", "om_receipt_50.8x210mm", "om_receipt_50.8x297mm", "roll_min_49.8x25mm", "roll_max_50.8x3276mm"}},
    {"escpos_80mm_180dpi",
     {"om_receipt_72x3276mm", "om_receipt_72x210mm", "om_receipt_72x297mm", "roll_min_71x25mm", "roll_max_72x3276mm"}},
};
static_assert(sizeof kModelMedia / sizeof kModelMedia[0] == kPrinterModelCount, "media for every model of the table");

// The model "Add Printer" takes for a network printer that tells none: most
// receipt printers on a network are 80 mm ones that speak standard ESC/POS.
constexpr const char* kAutoDetectFallback = "escpos_80mm";

constexpr const char* kRoll = "main-roll";
constexpr const char* kPaper = "stationery";

const ModelMedia* findMedia(const char* driver) {
  for (const ModelMedia& row : kModelMedia) {
    if (std::strcmp(row.driver, driver) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

pappl_pr_driver_t g_drivers[] = {
    {kPrinterModels[0].driver, kPrinterModels[0].appModel, nullptr, nullptr},
    {kPrinterModels[1].driver, kPrinterModels[1].appModel, nullptr, nullptr},
    {kPrinterModels[2].driver, kPrinterModels[2].appModel, nullptr, nullptr},
    {kPrinterModels[3].driver, kPrinterModels[3].appModel, nullptr, nullptr},
    {kPrinterModels[4].driver, kPrinterModels[4].appModel, nullptr, nullptr},
    {kPrinterModels[5].driver, kPrinterModels[5].appModel, nullptr, nullptr},
};
static_assert(sizeof g_drivers / sizeof g_drivers[0] == kPrinterModelCount, "a driver for every model of the table");
const int g_driverCount = kPrinterModelCount;

bool driverCallback(pappl_system_t* system, const char* driverName, const char* /*deviceUri*/,
                    const char* /*deviceId*/, pappl_pr_driver_data_t* data, ipp_t** attrs, void* /*context*/) {
  const PrinterModel* head = findPrinterModel(driverName);
  const ModelMedia* model = findMedia(driverName);
  if (!head || !model) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver named '%s'.", driverName);
    return false;
  }

  registerPictureDocuments(system);
  registerPdfDocuments(system);
  registerTextDocuments(system);
  startDeviceWatch(system);
  startJobUpkeep(system);

  attachPrinterRecord(data);
  data->printfile_cb = printRawDocument;
  setRasterCallbacks(data);
  data->identify_cb = identifyPrinter;
  data->status_cb = updatePrinterStatus;
  data->format = kRawFormat;

  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", head->appModel);
  data->kind = PAPPL_KIND_RECEIPT;
  data->ppm = 10;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  // 8-bit grey lines, whatever the document: the engine halftones them with
  // the job's method; PAPPL's own 1-bit dither never runs.
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->finishings = PAPPL_FINISHINGS_TRIM;
  // The paper roll, reported as the printer answers status queries.
  data->has_supplies = true;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_SOUND;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_SOUND;
  // Three levels of the vendor density command.
  data->darkness_supported = 3;
  data->darkness_configured = 0;
  data->darkness_default = 0;

  // The head's resolution from the model table, which the PPDs share.
  int dpi = head->dpi;
  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = dpi;
  data->x_default = data->y_default = dpi;

  // The head reaches both edges of the printable width; the engine crops
  // nothing. Each size is offered without margins (the default) and with a
  // millimetre at each end: CUPS 2.4 names sizes without margins ".Borderless"
  // and, with no other kind to match its default against, falls back to Letter.
  data->borderless = true;
  data->left_right = 0;
  data->bottom_top = 100;
  constexpr int kMediaCount = sizeof model->media / sizeof model->media[0];
  data->num_media = kMediaCount;
  for (int i = 0; i < kMediaCount; ++i) data->media[i] = model->media[i];
  data->num_source = 1;
  data->source[0] = kRoll;
  data->num_type = 1;
  data->type[0] = kPaper;

  pappl_media_col_t media = {};
  if (pwg_media_t* pwg = pwgMediaForPWG(model->media[0])) {
    media.size_width = pwg->width;
    media.size_length = pwg->length;
  }
  std::snprintf(media.size_name, sizeof media.size_name, "%s", model->media[0]);
  std::snprintf(media.source, sizeof media.source, "%s", kRoll);
  std::snprintf(media.type, sizeof media.type, "%s", kPaper);
  data->media_ready[0] = media;
  data->media_default = media;

  *attrs = ippNew();
  addVendorAttributes(data, *attrs, head->commandSet == kStandardCommands);
  return true;
}

const char* autoaddCallback(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                            void* /*context*/) {
  std::string why;
  const char* driver = driverForDeviceId(deviceId, &why);
  if (webAddPrinterAutoDetects()) {
    // A network printer often answers no device ID: the shop asked for a
    // printer and gets the most common model, which the printer's page names.
    if (!driver && (!deviceId || !*deviceId)) {
      driver = kAutoDetectFallback;
      std::fprintf(stderr, "tillprint-app: \"%s\" (%s) tells no model: added as %s.\n", deviceInfo ? deviceInfo : "",
                   deviceUri ? deviceUri : "", driver);
    } else if (!driver) {
      noteAddPrinterOutcome(("The printer was not added: " + why +
                             ". Choose its model under Driver Name (ESC/POS Receipt 80mm or 58mm fits most).")
                                .c_str());
    }
  }
  // PAPPL hands this callback no system to log to; the server's standard
  // error is its log when it runs in the foreground.
  if (!driver)
    std::fprintf(stderr, "tillprint-app: Not adding \"%s\" (%s): %s.\n", deviceInfo ? deviceInfo : "",
                 deviceUri ? deviceUri : "", why.c_str());
  return driver;
}
