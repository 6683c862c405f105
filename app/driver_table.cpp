#include "app/driver_table.h"


#include <cstdio>
#include <cstring>

#include "app/job_attributes.h"
#include "app/job_system.h"
#include "app/passthrough.h"
#include "app/picture_document.h"
#include "app/printer_link.h"
#include "app/raster_job.h"

namespace {

// One receipt printer model. Media are roll paper at the printable width:
// two cut lengths to pick from and any length from a short receipt to the
// longest page CUPS raster describes for these printers.
struct ReceiptModel {
  const char* name;
  const char* makeAndModel;
  bool standardCommands;  // standard ESC/POS rather than the vendor command set
  const char* media[4];   // the first is the default
};

constexpr ReceiptModel kModels[] = {
    {"tillprint_72mm", "tillprint Receipt 72mm", false,
     {"om_receipt_72x210mm", "om_receipt_72x297mm", "roll_min_72x25mm", "roll_max_72x3276mm"}},
    {"tillprint_80mm", "tillprint Receipt 80mm", false,
     {"om_receipt_80x210mm", "om_receipt_80x297mm", "roll_min_80x25mm", "roll_max_80x3276mm"}},
    // Standard ESC/POS: 58 mm paper prints 48 mm, 80 mm paper prints 72 mm.
    {"escpos_58mm", "ESC/POS Receipt 58mm", true,
     {"om_receipt_48x210mm", "om_receipt_48x297mm", "roll_min_48x25mm", "roll_max_48x3276mm"}},
    {"escpos_80mm", "ESC/POS Receipt 80mm", true,
     {"om_receipt_72x210mm", "om_receipt_72x297mm", "roll_min_72x25mm", "roll_max_72x3276mm"}},
};
constexpr int kModelCount = sizeof kModels / sizeof kModels[0];

constexpr const char* kRoll = "main-roll";
constexpr const char* kPaper = "stationery";

const ReceiptModel* findModel(const char* name) {
  for (const ReceiptModel& model : kModels) {
    if (std::strcmp(model.name, name) == 0) return &model;
  }
  return nullptr;
}

}  // namespace

pappl_pr_driver_t g_drivers[] = {
    {kModels[0].name, kModels[0].makeAndModel, nullptr, nullptr},
    {kModels[1].name, kModels[1].makeAndModel, nullptr, nullptr},
    {kModels[2].name, kModels[2].makeAndModel, nullptr, nullptr},
    {kModels[3].name, kModels[3].makeAndModel, nullptr, nullptr},
};
const int g_driverCount = kModelCount;

bool driverCallback(pappl_system_t* system, const char* driverName, const char* /*deviceUri*/,
                    const char* /*deviceId*/, pappl_pr_driver_data_t* data, ipp_t** attrs, void* /*context*/) {
  const ReceiptModel* model = findModel(driverName);
  if (!model) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver named '%s'.", driverName);
    return false;
  }

  registerPictureDocuments(system);
  startDeviceWatch(system);
  startJobUpkeep(system);

  data->printfile_cb = printRawDocument;
  data->rstartjob_cb = rasterStartJob;
  data->rstartpage_cb = rasterStartPage;
  data->rwriteline_cb = rasterWriteLine;
  data->rendpage_cb = rasterEndPage;
  data->rendjob_cb = rasterEndJob;
  data->identify_cb = identifyPrinter;
  data->status_cb = updatePrinterStatus;
  data->format = kRawFormat;

  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->makeAndModel);
  data->kind = PAPPL_KIND_RECEIPT;
  data->ppm = 10;
  data->orient_default = IPP_ORIENT_NONE;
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
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_SOUND;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_SOUND;
  // Three levels of the vendor density command.
  data->darkness_supported = 3;
  data->darkness_configured = 0;
  data->darkness_default = 0;

  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = static_cast<int>(kResolution);
  data->x_default = data->y_default = static_cast<int>(kResolution);

  // The head reaches both edges of the printable width; the engine crops
  // nothing. Each size is offered without margins (the default) and with a
  // millimetre at each end: CUPS 2.4 names sizes without margins ".Borderless"
  // and, with no other kind to match its default against, falls back to Letter.
  data->borderless = true;
  data->left_right = 0;
  data->bottom_top = 100;
  data->num_media = 4;
  for (int i = 0; i < 4; ++i) data->media[i] = model->media[i];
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
  addVendorAttributes(data, *attrs, model->standardCommands);
  return true;
}

const char* autoaddCallback(const char* /*deviceInfo*/, const char* /*deviceUri*/, const char* deviceId,
                            void* /*context*/) {
  if (!deviceId) return nullptr;
  cups_option_t* pairs = nullptr;
  int count = papplDeviceParseID(deviceId, &pairs);
  const char* commands = cupsGetOption("COMMAND SET", count, pairs);
  if (!commands) commands = cupsGetOption("CMD", count, pairs);
  // Most receipt printers name their language "ESC/POS" or "ESCPOS".
  bool escpos = commands && (std::strstr(commands, "ESC/POS") || std::strstr(commands, "ESCPOS"));
  cupsFreeOptions(count, pairs);
  return escpos ? kModels[3].name : nullptr;
}
