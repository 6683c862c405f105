// The receipt printer models as data: one row per model for the PPDs and the
// printer application's drivers, and the printers known by their IEEE 1284 ID.
#pragma once

#include <cstring>

// Command sets as the CommandSet option numbers them.
constexpr int kVendorCommands = 0;
constexpr int kStandardCommands = 1;

// One model. The printable width is that of the PPD's page sizes, which the
// raster of a page fills: 72 mm at 180 dpi are 510 of a 512-dot head.
struct PrinterModel {
  const char* driver;       // the printer application's driver name
  const char* ppdFile;      // the PPD's file name (its PCFileName)
  const char* ppdModel;     // the PPD's ModelName
  const char* appModel;     // the printer application's make and model
  int paperMm;              // roll width
  double printableMm;       // printed width on that roll
  int dots;                 // head dots across the printable width
  int dpi;
  int commandSet;           // kVendorCommands or kStandardCommands
};

// A new model is one row here, its block in ppd/tillprint.drv and its driver
// row in the application; model_table_test holds the PPDs and the
// application's driver list to this table.
constexpr PrinterModel kPrinterModels[] = {
    {"tillprint_72mm", "tillp72.ppd", "Receipt 72mm", "tillprint Receipt 72mm", 72, 72.0, 576, 203,
     kVendorCommands},
    {"tillprint_80mm", "tillp80.ppd", "Receipt 80mm", "tillprint Receipt 80mm", 80, 80.0, 640, 203,
     kVendorCommands},
    {"escpos_58mm", "tills58.ppd", "Standard ESC/POS 58mm", "ESC/POS Receipt 58mm", 58, 48.0, 384, 203,
     kStandardCommands},
    {"escpos_80mm", "tills80.ppd", "Standard ESC/POS 80mm", "ESC/POS Receipt 80mm", 80, 72.0, 576, 203,
     kStandardCommands},
    {"escpos_58mm_180dpi", "t180s58.ppd", "Standard ESC/POS 58mm 180dpi", "ESC/POS Receipt 58mm 180dpi", 58, 50.8,
     360, 180, kStandardCommands},
    {"escpos_80mm_180dpi", "t180s80.ppd", "Standard ESC/POS 80mm 180dpi", "ESC/POS Receipt 80mm 180dpi", 80, 72.0,
     512, 180, kStandardCommands},
};
constexpr int kPrinterModelCount = sizeof kPrinterModels / sizeof kPrinterModels[0];

// Printers whose device ID names them, and the driver that prints their
// published width. A model name matches when the ID's MDL begins with it, so
// the longest names come first where one begins another. Each model's PPD
// names these printers in its *1284DeviceID (MFG, CMD:ESC/POS, MDL as a
// comma list), so lpinfo -m offers it first for them.
struct KnownPrinter {
  const char* manufacturer;  // the ID's MFG, compared without letter case
  const char* model;         // the start of the ID's MDL, compared without letter case
  const char* driver;
};

constexpr KnownPrinter kKnownPrinters[] = {
    // Epson TM-T88 III to VI: 512 dots over 72 mm at 180 dpi on 80 mm paper.
    {"EPSON", "TM-T88III", "escpos_80mm_180dpi"},
    {"EPSON", "TM-T88IV", "escpos_80mm_180dpi"},
    {"EPSON", "TM-T88VI", "escpos_80mm_180dpi"},
    {"EPSON", "TM-T88V", "escpos_80mm_180dpi"},
    // Epson TM-T20 family and TM-m30: 576 dots over 72 mm at 203 dpi.
    {"EPSON", "TM-T20III", "escpos_80mm"},
    {"EPSON", "TM-T20II", "escpos_80mm"},
    {"EPSON", "TM-T20", "escpos_80mm"},
    {"EPSON", "TM-m30", "escpos_80mm"},
};

inline const PrinterModel* findPrinterModel(const char* driver) {
  if (!driver) return nullptr;
  for (const PrinterModel& model : kPrinterModels) {
    if (std::strcmp(model.driver, driver) == 0) return &model;
  }
  return nullptr;
}
