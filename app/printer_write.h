// A job's writes to its printer that give up, rather than wait for ever,
// when a printer that stopped reading holds a cancelled job or a stopping server.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

// Sends the bytes through the device and flushes them. A printer that takes
// nothing is waited for as long as the job runs (a printer out of paper holds
// the data until it is loaded); once the job is cancelled, or the server
// stops, and the printer then takes nothing for kCanceledStallSeconds, or
// kStoppingStallSeconds, the rest is dropped, the job's log says so, and false
// is returned. False also when the device fails. `sent`, when given, is set
// to the bytes the device took, all of them or the part before a give-up.
bool writeToPrinter(pappl_job_t* job, pappl_device_t* device, const void* bytes, std::size_t size,
                    std::size_t* sent = nullptr);

constexpr int kCanceledStallSeconds = 2;
constexpr int kStoppingStallSeconds = 1;
