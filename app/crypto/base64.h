#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace keywell::crypto {

// Standard alphabet with "=" padding.
QString base64Encode(const QByteArray& bytes);
// Strict decoding of the standard alphabet: none for any character outside it or bad padding.
std::optional<QByteArray> base64Decode(const QString& text);

} // namespace keywell::crypto
