/*
 * Hangs a small locked record on each printer's driver data and passes leftover bytes from one job
 * to the next through it. attachPrinterRecord must run first; without a record, taking gives an
 * empty string and setting does nothing.
 */
#include "app/printer_record.h"

#include <mutex>
#include <new>
#include <utility>

namespace {

struct PrinterRecord {
  std::mutex lock;
  std::string owed;
};

void deletePrinterRecord(pappl_printer_t* /*printer*/, pappl_pr_driver_data_t* data) {
  delete static_cast<PrinterRecord*>(data->extension);
  data->extension = nullptr;
}

PrinterRecord* recordOf(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  if (!printer || !papplPrinterGetDriverData(printer, &data)) return nullptr;
  // The local struct is filled in, but its extension points to the one shared record.
  return static_cast<PrinterRecord*>(data.extension);
}

}  // namespace

void attachPrinterRecord(pappl_pr_driver_data_t* data) {
  data->extension = new (std::nothrow) PrinterRecord;
  data->delete_cb = deletePrinterRecord;
}

std::string takeOwedBytes(pappl_printer_t* printer) {
  PrinterRecord* record = recordOf(printer);
  if (!record) return {};
  std::lock_guard<std::mutex> hold(record->lock);
  // Read and cleared under one lock, so two takers never get the same bytes.
  return std::exchange(record->owed, std::string());
}

void setOwedBytes(pappl_printer_t* printer, std::string bytes) {
  if (PrinterRecord* record = recordOf(printer)) {
    std::lock_guard<std::mutex> hold(record->lock);
    record->owed = std::move(bytes);
  }
}
