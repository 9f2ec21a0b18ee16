#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace keywell::crypto {

// PBKDF2 with HMAC-SHA-256 (RFC 8018). Throws std::invalid_argument for iterations < 1 or
// length < 1.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length);

// PBKDF2 with HMAC-SHA-1, for other apps' exports that derive their keys with it. Same errors.
QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations,
                      int length);

// The same, computed on a worker thread (QtConcurrent) and awaited, so the window stays live.
QCoro::Task<QByteArray> pbkdf2Sha256Async(QByteArray password, QByteArray salt, int iterations,
                                          int length);

} // namespace keywell::crypto
