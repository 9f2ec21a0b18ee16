#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace keywell::crypto {

// The 32-byte SHA-256 digest.
QByteArray sha256(QByteArrayView bytes);

} // namespace keywell::crypto
