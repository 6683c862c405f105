// PAPPL 1.3.1's papplSystemHashPassword takes the whole stored hash for the
// salt when it checks a password, not the salt before its '~': the web login
// then let any password in. The program's own hashes as PAPPL's does, in the
// same form ("salt~SHA-256 of salt:password" in hex), with the salt cut right.
#pragma once

#include <pappl/pappl.h>

// A new hash with a random salt when `salt` is null; otherwise the hash of
// `password` with the salt of the stored hash `salt`, for comparing with it.
extern "C" char* papplSystemHashPassword(pappl_system_t* system, const char* salt, const char* password, char* buffer,
                                         size_t bufsize);
