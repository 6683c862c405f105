// How a job's document comes in: spooled whole for every format, so that a
// job queues whatever the printer is doing, and a document that does not
// come whole ends its job without PAPPL 1.3.1's lock-order fault. None past
// the size a receipt needs is stored, nor any the spool's disk can't spare.
#pragma once

#include <pappl/pappl.h>

// True while a client is still sending the job's document; such a job has
// no file yet and is not one whose document never came.
bool documentArriving(pappl_job_t* job);
