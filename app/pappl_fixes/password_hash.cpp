/*
 * Builds "salt~digest" from a password and either a new salt or the one cut from a stored hash.
 * The same salt and password give the same text, so a caller checks a password by passing the
 * stored hash as the salt and comparing the result with it.
 */
#include "app/pappl_fixes/password_hash.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// PAPPL's own salt: 8 random bytes in hex.
std::string newSalt() {
  unsigned char bytes[8];
  std::size_t got = 0;
  // getrandom may give fewer bytes than asked, so the rest is fetched in turn; a failure returns
  // an empty salt, which the caller turns into null.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  char hex[sizeof bytes * 2 + 1];
  for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  return hex;
}

}  // namespace

extern "C" char* papplSystemHashPassword(pappl_system_t* /*system*/, const char* salt, const char* password,
                                         char* buffer, size_t bufsize) {
  if (!buffer || bufsize == 0) return nullptr;
  *buffer = '\0';
  if (!password) return nullptr;
  // A hash stored by any PAPPL is "salt~digest": the salt ends at the first '~'.
  const std::string saltText = salt && *salt ? std::string(salt).substr(0, std::strcspn(salt, "~")) : newSalt();
  if (saltText.empty()) return nullptr;
  const std::string hashed = saltText + ":" + password;
  unsigned char digest[32];
  char hex[65];
  if (cupsHashData("sha2-256", hashed.data(), hashed.size(), digest, sizeof digest) != sizeof digest ||
      !cupsHashString(digest, sizeof digest, hex, sizeof hex))
    return nullptr;
  const std::string result = saltText + "~" + hex;
  // A new salt gives 16 + 1 + 64 = 81 characters, so 82 bytes are needed; a smaller buffer gets
  // null and an empty string, not a cut hash.
  if (result.size() >= bufsize) return nullptr;
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  return buffer;
}
