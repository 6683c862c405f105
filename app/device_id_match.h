// The driver for a receipt printer found on USB or the network, from the
// IEEE 1284 device ID it publishes (MFG, MDL, CMD): known models by name, others by width.
#pragma once

#include <string>

// The driver name of the model that suits the printer with this device ID,
// or null when none does; then `why` says why in a sentence. Known models by
// their MDL (kKnownPrinters), else an ESC/POS printer by the paper width its
// MDL or DES names (58 or 80 mm), else the 80 mm standard model.
const char* driverForDeviceId(const char* deviceId, std::string* why);
