// A stdio stream over a PAPPL device, so the printer stream the engine is
// handed can be a printer's USB or network connection.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <cstdio>

// Fully buffered: bytes reach the device when the engine flushes (or a buffer
// fills), each time followed by a device flush. Close with std::fclose; the
// device stays open. `queries`, when given, counts the DLE EOT n among the
// bytes sent (in band data too): the printer answers each with a byte.
// With `job` given, a printer that stopped reading is given up on cancel or a
// server stop (see printer_write.h): the stream then fails and sends nothing
// more, and what the printer took is followed so that the bytes finishing the
// command it was left inside go first in the printer's next job's stream.
std::FILE* openDeviceStream(pappl_device_t* device, std::size_t* queries = nullptr, pappl_job_t* job = nullptr);
