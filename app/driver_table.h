// The receipt printers the application drives, as data, and the PAPPL driver
// callback that turns a row into a printer's capabilities and defaults.
#pragma once

#include <pappl/pappl.h>

// The resolution every model prints at, dots per inch.
constexpr unsigned kResolution = 203;

// PAPPL's driver list: one entry per model, named as `tillprint-app drivers` shows.
extern pappl_pr_driver_t g_drivers[];
extern const int g_driverCount;

bool driverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);

// The driver for a printer found on USB or the network, from its IEEE-1284
// device ID; null for a printer that does not speak ESC/POS.
const char* autoaddCallback(const char* deviceInfo, const char* deviceUri, const char* deviceId, void* context);
