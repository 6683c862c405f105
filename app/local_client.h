// The sub-commands' own requests to the running server, over its local
// socket, for the listings PAPPL's main loop leaves incomplete.
#pragma once

#include <cups/cups.h>

#include <string>

// The printer the command line names with -d; "" for the default printer.
std::string printerArgument(int argc, char** argv);

// Get-Printer-Attributes for that printer over the server's local socket;
// null when the server or the printer cannot be reached. The caller frees it.
ipp_t* localPrinterAttributes(const std::string& printer);
