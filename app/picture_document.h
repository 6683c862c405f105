// PNG and JPEG documents, and the PWG and Apple raster ones, as the printer
// application takes them: a picture goes through the one picture reader and
// prints as the queue's picture filter prints it.
#pragma once

#include <pappl/pappl.h>

// Takes the place of PAPPL 1.3.1's image filters, which scale a picture to
// fill the page, divide by the file's resolution unchecked and read any size
// whole. Registered once, from the first driver set up.
void registerPictureDocuments(pappl_system_t* system);
