// What the application asks of a printer outside the page data: a beep to
// find it, and its state (DLE EOT) for printer-state-reasons and before a job.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

// Beeps once (the beeper command of the command tables) when sound is asked for.
void identifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message);

// The printer's status callback: asks the printer over its device and sets
// media-empty, media-low and cover-open as it answers, clearing each that no
// longer holds. A printer that does not answer keeps its reasons, and is not
// asked again for a while, since each try costs the device's read wait.
bool updatePrinterStatus(pappl_printer_t* printer);

// Before a job's first byte: asks the printer over the job's device and, while
// it is out of paper or its cover is open, says so in the job and the printer
// and asks again every second. True when the job may print (also when the
// printer does not answer); false when the job was cancelled or the server
// is shutting down meanwhile.
bool waitUntilPrinterReady(pappl_job_t* job, pappl_device_t* device);

// Once a job has gone to the printer (or failed), its message says so: a
// job never keeps "Printing" or a wait's message after it ended.
void noteJobSent(pappl_job_t* job, bool sent);

// After a job's last byte: reads the answers to the DLE EOT n its data held
// (`queries` of them), so that the connection closes with nothing unread: a
// socket closed with bytes unread is reset, and a printer that has not yet
// read the job's last bytes may lose them. Stops early when the printer
// falls silent or has not answered status before.
void collectJobReplies(pappl_job_t* job, pappl_device_t* device, std::size_t queries);

// Watches, every few seconds, for a printer whose device PAPPL cannot open
// while a job waits for it, and gives it the reason offline until it can.
// Once per process; later calls do nothing.
void startDeviceWatch(pappl_system_t* system);
