#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace keywell::crypto {

// Argon2id (RFC 9106) through libargon2: no secret, no associated data. Throws
// std::invalid_argument when libargon2 refuses the parameters (for example a salt under 8 bytes),
// std::runtime_error when it cannot get the memory or threads it needs.
QByteArray argon2id(const QByteArray& password, const QByteArray& salt, quint32 memoryKiB,
                    quint32 passes, quint32 lanes, int length);

// The same with the optional inputs of RFC 9106: a secret value K and associated data X.
QByteArray argon2id(const QByteArray& password, const QByteArray& salt, const QByteArray& secret,
                    const QByteArray& associatedData, quint32 memoryKiB, quint32 passes,
                    quint32 lanes, int length);

// The same on a worker thread (QtConcurrent), awaited.
QCoro::Task<QByteArray> argon2idAsync(QByteArray password, QByteArray salt, quint32 memoryKiB,
                                      quint32 passes, quint32 lanes, int length);

} // namespace keywell::crypto
