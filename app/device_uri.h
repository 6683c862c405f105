// The devices a printer of the application may use: those a receipt printer
// is reached through. PAPPL also takes file:// (and so would write, as the
// server's user, wherever a client asked), which no receipt printer needs.
#pragma once

#include <pappl/pappl.h>

// True for socket://, usb://, dnssd:// and snmp:// (PAPPL's network and USB
// devices, and what its discovery lists).
bool receiptDeviceUri(const char* uri);

// papplPrinterCreate's check, for every way a printer comes (IPP
// Create-Printer, the web's "Add Printer", `add`, the state file): false, with
// a log line saying why, for any other device.
bool deviceUriAccepted(pappl_system_t* system, const char* printerName, const char* uri);

// The schemes above as a message names them.
extern const char* const kReceiptSchemesText;
