#include "app/device_id_match.h"

#include <pappl/pappl.h>
#include <strings.h>

#include <cctype>
#include <cstring>

#include "printer/printer_models.h"

namespace {

constexpr const char* kStandard58 = "escpos_58mm";
constexpr const char* kStandard80 = "escpos_80mm";

// A key's value under its long or short name; null when absent or empty.
const char* field(int count, cups_option_t* pairs, const char* longName, const char* shortName) {
  const char* value = cupsGetOption(longName, count, pairs);
  if (!value || !*value) value = cupsGetOption(shortName, count, pairs);
  return value && *value ? value : nullptr;
}

bool startsWithNoCase(const char* text, const char* start) {
  return strncasecmp(text, start, std::strlen(start)) == 0;
}

// Printers name their language "ESC/POS" or "ESCPOS", among others in CMD.
bool speaksEscPos(const char* commands) {
  if (!commands) return false;
  std::string upper(commands);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("ESC/POS") != std::string::npos || upper.find("ESCPOS") != std::string::npos;
}

// The roll width a model or description names: a run of digits that is 58
// or 80 ("POS-58", "XP-80C", "80mm"), or four that begin with them, as in
// "POS5890". 48 and 72, the printed widths, stand for their rolls. 0 when none.
int rollWidthIn(const char* text) {
  if (!text) return 0;
  for (const char* p = text; *p;) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    const char* start = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    std::string run(start, p);
    std::string lead = run.size() == 2 || run.size() == 4 ? run.substr(0, 2) : std::string();
    if (lead == "58" || (run.size() == 2 && lead == "48")) return 58;
    if (lead == "80" || (run.size() == 2 && lead == "72")) return 80;
  }
  return 0;
}

}  // namespace

const char* driverForDeviceId(const char* deviceId, std::string* why) {
  cups_option_t* pairs = nullptr;
  int count = deviceId ? papplDeviceParseID(deviceId, &pairs) : 0;
  const char* maker = field(count, pairs, "MANUFACTURER", "MFG");
  const char* model = field(count, pairs, "MODEL", "MDL");
  const char* commands = field(count, pairs, "COMMAND SET", "CMD");
  const char* description = field(count, pairs, "DESCRIPTION", "DES");

  const char* driver = nullptr;
  if (!maker && !model && !commands && !description) {
    *why = "its device ID \"" + std::string(deviceId ? deviceId : "") +
           "\" names no maker, model or command set";
  } else {
    for (const KnownPrinter& known : kKnownPrinters) {
      if (model && startsWithNoCase(model, known.model) && (!maker || strcasecmp(maker, known.manufacturer) == 0)) {
        driver = known.driver;
        break;
      }
    }
    if (!driver && speaksEscPos(commands)) {
      int roll = rollWidthIn(model);
      if (!roll) roll = rollWidthIn(description);
      driver = roll == 58 ? kStandard58 : kStandard80;
    }
    if (!driver)
      *why = "it does not name ESC/POS among its command sets (" + std::string(commands ? commands : "none") +
             ") and is no model this application knows";
  }
  cupsFreeOptions(count, pairs);
  return driver;
}
