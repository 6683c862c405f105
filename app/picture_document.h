// PNG and JPEG documents, read by the application's own readers and printed
// dot for dot: a picture's pixels are the printer's dots.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Takes the place of PAPPL 1.3.1's image filters, which scale a picture to
// fill the page (a 576-pixel receipt came out 2.5 times too large, photos
// turned and cropped), divide by the file's resolution unchecked (a PNG
// saying 2^32-1 pixels per metre, a JPEG at 65535 dpi: SIGFPE) and read any
// size whole (30000 x 30000 pixels: 900 MB). Here a picture as wide as the
// printable width or narrower prints 1:1, a wider one shrinks to it, nothing
// is enlarged, turned or cropped, the receipt is as long as the picture, the
// resolution a file states is not used, pictures past 16384 pixels either
// way are refused before they are read, and rows are read one at a time.
// Registered once, from the first driver set up.
void registerPictureDocuments(pappl_system_t* system);

// Reads a PNG (or, with `jpeg`, a JPEG) file with the readers a picture job
// uses and shrinks its rows to `printable` dots, without a job: false, with
// the message the job would end with, for a file the job refuses. The
// fuzzer's way to the readers, which otherwise run only inside PAPPL's jobs.
bool readPictureFile(const char* path, bool jpeg, unsigned printable, std::string* message);
