// A job's writes to its printer that give up, rather than wait for ever,
// when a printer that stopped reading holds a cancelled job or a stopping
// server, and that say when the printer has taken the job or went away.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

// Sends the bytes through the device and flushes them. A printer that takes
// nothing is waited for as long as the job runs (a printer out of paper holds
// the data until it is loaded); once the job is cancelled, or the server
// stops, and the printer then takes nothing for kCanceledStallSeconds, or
// kStoppingStallSeconds, the rest is dropped, the job's log says so, and false
// is returned. False also when the device fails or the printer went away
// (see connectionLost). `sent`, when given, is set to the bytes the device
// took, all of them or the part before a give-up.
bool writeToPrinter(pappl_job_t* job, pappl_device_t* device, const void* bytes, std::size_t size,
                    std::size_t* sent = nullptr);

// After a job's last write: waits, with the same give-up rules, until the
// printer has taken every byte the connection still holds (its send queue is
// empty), so that a job is completed only once the printer has it. True then;
// false when given up or the printer went away. A device that is no network
// socket (USB) has no queue to look at: true at once.
bool waitUntilPrinterTook(pappl_job_t* job, pappl_device_t* device);

// Begins the count of a job's connection in the calling (job) thread: the
// bytes sent and whether the printer went away.
void startJobConnection();

// Ends it: a printer said not to take data by this job is no longer said to.
void endJobConnection(pappl_job_t* job);

// True when the printer went away (reset or closed the connection) since
// startJobConnection; `taken` is then set to about the bytes it had taken.
bool connectionLost(std::size_t* taken);

constexpr int kCanceledStallSeconds = 2;
constexpr int kStoppingStallSeconds = 1;
// A printer that takes nothing this long while a job waits on it is said to
// be not taking data, in the printer's reasons and message and the job's.
constexpr int kNotTakingSeconds = 5;
