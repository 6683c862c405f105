// A job's document received by the program: spooled whole for every format
// and refused past 64 MiB or a nearly full spool. PAPPL 1.3.1 streams raster
// to the printer (a raster job sent while it prints is turned away), and ends
// a job whose document did not come whole taking a printer's lock then the
// system's, the reverse of its other paths: the server could deadlock.
#pragma once

#include <pappl/pappl.h>

// True while a client is still sending the job's document; such a job has
// no file yet and is not one whose document never came.
bool documentArriving(pappl_job_t* job);
