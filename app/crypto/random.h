#pragma once

#include <QByteArray>

namespace keywell::crypto {

// Bytes from the operating system's cryptographically secure source (OpenSSL RAND_bytes).
// Throws std::runtime_error if the source fails, which is never silently ignored.
QByteArray randomBytes(int count);

// One value 0..255 from the secure source; stores draw salts and nonces one byte per call.
int randomByte();

} // namespace keywell::crypto
