#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace keywell::crypto {

// Argon2id (RFC 9106) through libargon2: no secret, no associated data. Throws
// std::invalid_argument when libargon2 refuses the parameters (for example a salt under 8 bytes).
QByteArray argon2id(const QByteArray& password, const QByteArray& salt, quint32 memoryKiB,
                    quint32 passes, quint32 lanes, int length);

// The same on a worker thread (QtConcurrent), awaited.
QCoro::Task<QByteArray> argon2idAsync(QByteArray password, QByteArray salt, quint32 memoryKiB,
                                      quint32 passes, quint32 lanes, int length);

} // namespace keywell::crypto
