// Create-Printer's device checked before PAPPL takes it. PAPPL 1.3.1 accepts
// any device URI (file:// too) and, refused by papplPrinterCreate, answers
// only that the printer could not be made: here the client is told which
// devices are taken, with the attribute named as unsupported.
#pragma once

#include <pappl/pappl.h>

extern "C" void _papplSystemProcessIPP(pappl_client_t* client);
