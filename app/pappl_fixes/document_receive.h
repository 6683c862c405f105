// A job's document received by the program: spooled whole for every format
// and refused past 64 MiB or a nearly full spool. PAPPL 1.3.1 streams raster
// to the printer (a raster job sent while it prints is turned away), and ends
// a job whose document did not come whole taking a printer's lock then the
// system's, the reverse of its other paths: the server could deadlock.
#pragma once

#include <pappl/pappl.h>

// The largest document a receipt printer is sent. The longest page the app
// prints, 3276 mm at 203 dpi on the widest head (640 x 26208 dots), is 16 MiB
// as uncompressed 8-bit grey; PWG raster and pictures come compressed. Four
// such pages fit, and a printer holding many jobs can't fill a disk with a
// few uploads of gigabytes.
constexpr unsigned long long kMaxSpooledBytes = 64ULL << 20;

// True while a client is still sending the job's document; such a job has
// no file yet and is not one whose document never came.
bool documentArriving(pappl_job_t* job);
