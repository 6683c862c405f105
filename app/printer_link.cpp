#include "app/printer_link.h"

#include "app/device_stream.h"
#include "printer/commands.h"

void identifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* /*message*/) {
  if (!(actions & PAPPL_IDENTIFY_ACTIONS_SOUND)) return;
  // Null while a job holds the device: the printer is then busy anyway.
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (!device) return;
  if (std::FILE* stream = openDeviceStream(device)) {
    {
      PrinterStreamScope scope(stream);
      outputCommand(beeperCommand[1]);
    }
    std::fclose(stream);
  }
  papplPrinterCloseDevice(printer);
}

bool updatePrinterStatus(pappl_printer_t* /*printer*/) {
  // The query and the reading of its answer belong to the printer-status
  // module (printer/printer_status.*), shared with the filter; until it is
  // here, the reasons PAPPL sets from the device itself stand.
  return true;
}
